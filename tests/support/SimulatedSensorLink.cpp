/*
 * Connects the protocol client's frame link to an in-process SensorSimulator on a virtual clock. A
 * sent frame is encoded as an SLCAN text line and fed to the simulator at the clock's current
 * microseconds. One one-shot timer is kept set to the simulator's next due output. When it fires,
 * that output is cut into lines, parsed and emitted as received frames. Every frame the simulator
 * sees is recorded, and so is every frame handed to send().
 */
#include "SimulatedSensorLink.h"

#include "SlcanCodec.h"
#include "VirtualClock.h"

namespace {
constexpr qint64 kMicrosPerMilli = 1000;
// What the serial link writes when it starts the adapter: close, 1 Mbit/s, open.
const QByteArray kAdapterSetup("C\rS8\rO\r");
}

SimulatedSensorLink::SimulatedSensorLink(VirtualClock& clock, const SimConfig& config, QObject* parent)
    : FrameLink(parent)
    , clock_(clock)
    , simulator_(config, clock.nowMs() * kMicrosPerMilli)
    , outputTimer_(clock.createTimer())
{
    simulator_.setFrameObserver([this](qint64 timeUs, bool fromTool, const CanPacket& frame) {
        simFrames_.append(SimFrame { timeUs, fromTool, frame });
    });
    // Telemetry runs from the start, whether or not anyone listens.
    scheduleOutput();
}

SimulatedSensorLink::~SimulatedSensorLink() = default;

qint64 SimulatedSensorLink::nowUs() const
{
    return clock_.nowMs() * kMicrosPerMilli;
}

bool SimulatedSensorLink::open(const QString& portName, int)
{
    if (open_) {
        emit logWarning(QStringLiteral("%1 is already open").arg(portName_));
        return false;
    }
    portName_ = portName;
    open_ = true;
    lines_.reset();
    return true;
}

void SimulatedSensorLink::activate()
{
    if (logSent_)
        emit bytesLogged(ByteLog::SentSetup, kAdapterSetup);
    writeToAdapter(kAdapterSetup);
}

void SimulatedSensorLink::close()
{
    // Only the flag changes: the simulator and its timer keep running, and takeOutput() drops what
    // it produces while closed.
    open_ = false;
}

void SimulatedSensorLink::unplug()
{
    if (!open_)
        return;
    open_ = false;
    emit linkLost();
}

void SimulatedSensorLink::send(const CanPacket& frame)
{
    // Recorded before the closed and lost checks, so sentFrames() also lists frames that never
    // reached the simulator.
    sentFrames_.append(SentFrame { clock_.nowMs(), frame });
    const QByteArray line = SlcanCodec::buildFrame(frame.id, frame.dlc, frame.data);
    if (logSent_)
        emit bytesLogged(ByteLog::SentFrame, line);
    if (!open_) {
        emit logError(QStringLiteral("Write to %1 while it is closed: %2").arg(portName_, QString::fromLatin1(line)));
        return;
    }
    if (!sentFramesLost_)
        writeToAdapter(line);
}

void SimulatedSensorLink::writeToAdapter(const QByteArray& bytes)
{
    emit increaseTxCount(bytes.size());
    // Every write may create new due output, so the timer is set again after the simulator has
    // taken the bytes.
    simulator_.receive(bytes, nowUs());
    scheduleOutput();
}

void SimulatedSensorLink::receive(const QByteArray& bytes)
{
    emit increaseRxCount(bytes.size());
    if (logReceived_)
        emit bytesLogged(ByteLog::ReceivedChunk, bytes);
    lines_.feed(bytes, [this](SlcanLine line) {
        // Lines that are not data frames are dropped before they are logged or parsed.
        if (!SlcanCodec::isDataLine(line))
            return;
        if (logReceived_)
            emit bytesLogged(ByteLog::ReceivedLine, line.toByteArray());
        CanPacket frame;
        if (SlcanCodec::parseFrame(line, &frame))
            emit frameReceived(frame);
    });
    // Emitted once per chunk, even one that held no complete line.
    emit receiveEnded();
}

void SimulatedSensorLink::scheduleOutput()
{
    const qint64 dueUs = simulator_.nextDueUs();
    // With nothing pending the timer is stopped, and it stays off until the next write sets it
    // again.
    if (dueUs == SimSerialLine::kNever) {
        outputTimer_->stop();
        return;
    }
    // Rounds up so the timer never fires before the output is due: 2001 µs gives (2001 + 999) /
    // 1000 = 3 ms. A due time already past gives a zero delay.
    const qint64 dueMs = (dueUs + kMicrosPerMilli - 1) / kMicrosPerMilli;
    outputTimer_->start(int(qMax<qint64>(0, dueMs - clock_.nowMs())), [this] { takeOutput(); });
}

void SimulatedSensorLink::takeOutput()
{
    const QByteArray bytes = simulator_.takeOutput(nowUs());
    // Receiving may send the next request, which feeds the simulator: the timer is set after it.
    if (open_ && !bytes.isEmpty())
        receive(bytes);
    scheduleOutput();
}
