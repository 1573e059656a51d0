/*
 * Carries CAN frames over a serial adapter that speaks the ASCII line protocol, with a
 * SerialWorker doing the port work. Outgoing frames are encoded into one text line each and handed
 * to the worker. Incoming bytes arrive through the worker's logRx signal into receive, which cuts
 * them into lines with the line assembler and decodes the data lines into frames. open must
 * succeed before activate sends the adapter's set-up commands, and a drop of the worker's
 * connection is reported as linkLost.
 */
#include "SlcanSerialLink.h"

#include "SerialWorker.h"
#include "SlcanCodec.h"

SlcanSerialLink::SlcanSerialLink(QObject* parent)
    : FrameLink(parent)
    , worker_(new SerialWorker())
{
    // Parented after construction so that the worker is deleted together with the link.
    worker_->setParent(this);
    connect(worker_, &SerialWorker::logInfo, this, &FrameLink::logInfo);
    connect(worker_, &SerialWorker::logWarning, this, &FrameLink::logWarning);
    connect(worker_, &SerialWorker::logError, this, &FrameLink::logError);
    connect(worker_, &SerialWorker::logTx, this, &FrameLink::logTx);
    // The received bytes are not only logged here: this connection is the only input of the frame
    // decoder.
    connect(worker_, &SerialWorker::logRx, this, &SlcanSerialLink::receive);
    connect(worker_, &SerialWorker::increaseRxCount, this, &FrameLink::increaseRxCount);
    connect(worker_, &SerialWorker::increaseTxCount, this, &FrameLink::increaseTxCount);
    // Only a loss is forwarded; a successful connect is reported by the return value of open.
    connect(worker_, &SerialWorker::connectedChanged, this, [this](bool state) {
        if (!state)
            emit linkLost();
    });
}

SlcanSerialLink::~SlcanSerialLink() = default;

bool SlcanSerialLink::open(const QString& portName, int baudRate)
{
    PortSettings settings;
    settings.name = portName;
    settings.baudRate = baudRate;
    if (worker_->openPort(settings) != 0)
        return false;
    lines_.reset(); // a line cut off by the last close must not merge with new data
    return true;
}

void SlcanSerialLink::activate()
{
    // Close whatever channel the adapter had open, 1 Mbit/s, open the channel.
    const QByteArray setup("C\rS8\rO\r");
    worker_->sendData(setup);
    if (logSent_)
        emit bytesLogged(ByteLog::SentSetup, setup);
}

void SlcanSerialLink::close()
{
    worker_->closePort();
}

void SlcanSerialLink::send(const CanPacket& frame)
{
    const QByteArray line = SlcanCodec::buildFrame(frame.id, frame.dlc, frame.data);
    if (logSent_)
        emit bytesLogged(ByteLog::SentFrame, line);
    worker_->sendData(line);
}

void SlcanSerialLink::receive(const QByteArray& bytes)
{
    if (logReceived_)
        emit bytesLogged(ByteLog::ReceivedChunk, bytes);
    lines_.feed(bytes, [this](SlcanLine line) {
        // Lines that are not data lines are dropped before they are logged or parsed.
        if (!SlcanCodec::isDataLine(line))
            return;
        if (logReceived_)
            emit bytesLogged(ByteLog::ReceivedLine, line.toByteArray());
        CanPacket frame;
        if (SlcanCodec::parseFrame(line, &frame))
            emit frameReceived(frame);
    });
    // Emitted once per chunk, after every frame decoded from that chunk has been emitted.
    emit receiveEnded();
}

bool SlcanSerialLink::isOpen() const
{
    return worker_->isOpen();
}

QString SlcanSerialLink::portName() const
{
    return worker_->portName();
}
