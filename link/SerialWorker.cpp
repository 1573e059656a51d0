/*
 * Wraps one QSerialPort. openPort() opens and configures it from PortSettings, and the write
 * methods push bytes out at once and count them. The port's readyRead and errorOccurred signals
 * become logRx, increaseRxCount and error reports. Results come back as integer codes and log
 * signals, and the port closes itself on errors that mean the device is gone.
 */
#include "SerialWorker.h"

namespace {
// Indexed by the QSerialPort::SerialPortError value, so the entries follow that enum's order;
// values past the end are logged as numbers.
const char* const kPortErrorNames[] = {
    "NoError",
    "DeviceNotFoundError",
    "PermissionError",
    "OpenError",
    "ParityError",
    "FramingError",
    "BreakConditionError",
    "WriteError",
    "ReadError",
    "ResourceError",
    "UnsupportedOperationError",
    "UnknownError",
    "TimeoutError",
    "NotOpenError",
};
constexpr int kPortErrorNameCount = int(sizeof(kPortErrorNames) / sizeof(kPortErrorNames[0]));
}

SerialWorker::SerialWorker()
    : QObject(nullptr)
    , port(new QSerialPort(this))
{
    connect(port, &QSerialPort::bytesWritten, this, &SerialWorker::bytesTransmitted);
    connect(port, &QSerialPort::readyRead, this, &SerialWorker::onReadyRead);
    connect(port, &QSerialPort::errorOccurred, this, &SerialWorker::onPortError);
}

SerialWorker::~SerialWorker()
{
    // Deleting the child removes it from this object's children, so ~QObject does not delete it
    // again.
    delete port;
}

int SerialWorker::openPort(const PortSettings& settings)
{
    // Returns 11 without changing the open port's name or settings.
    if (port->isOpen()) {
        emit logWarning(tr("Serial port is already opened"));
        return 11;
    }
    port->setPortName(settings.name);
    if (!port->open(QIODevice::ReadWrite)) {
        const QString message = tr("Serial port (%1) open error: ").arg(port->portName()) + port->errorString();
        port->close();
        emit logError(message);
        return 12;
    }
    // The && chain stops at the first setter that fails, so errorString() names that failure. For
    // example, a refused baud rate skips the other four setters.
    const bool configured = port->setBaudRate(settings.baudRate, QSerialPort::AllDirections)
        && port->setDataBits(settings.dataBits) && port->setParity(settings.parity)
        && port->setStopBits(settings.stopBits) && port->setFlowControl(settings.flowControl);
    if (!configured) {
        const QString message = tr("Serial port configuration error: ") + port->errorString();
        port->close();
        emit logError(message);
        return 10;
    }
    // Discards anything buffered before configuration, then raises DTR.
    port->clear(QSerialPort::AllDirections);
    port->setDataTerminalReady(true);
    emit logInfo(tr("Serial port opened"));
    return 0;
}

// serialPortClosed() is emitted even when the port was not open.
void SerialWorker::closePort()
{
    port->close();
    emit serialPortClosed();
    emit logInfo(tr("Serial port closed"));
}

int SerialWorker::writeBytes(const QByteArray& data)
{
    // Only -1 from write() counts as a failure; then nothing is added to the transmit count.
    if (port->write(data) == -1) {
        emit logError(tr("Serial port write error: ") + port->errorString());
        return -1;
    }
    // Out now rather than on the next pass of the event loop: a request waits for its answer.
    port->flush();
    emit increaseTxCount(data.size());
    return 0;
}

int SerialWorker::sendString(const QString& text)
{
    // The text goes out in the locale's 8-bit encoding.
    const int result = writeBytes(text.toLocal8Bit());
    if (result != 0)
        emit logError(tr("Error (%1) occur while sending string: %2").arg(result).arg(text));
    else
        emit logInfo(tr("Successfully send string: %1").arg(text));
    return result;
}

int SerialWorker::sendData(const QByteArray& data)
{
    const int result = writeBytes(data);
    // The logged text is the data read as a C string, so it stops at the first zero byte.
    if (result != 0)
        emit logError(tr("Error (%1) occur while sending data: %2")
                          .arg(result)
                          .arg(QString::fromLocal8Bit(data.constData())));
    else
        emit logInfo(tr("%1 bytes of data successfully send").arg(data.size()));
    return result;
}

void SerialWorker::onPortWriteTimeout()
{
    emit logError(tr("COM port writing timeout"));
}

void SerialWorker::onReadyRead()
{
    // readAll() takes everything buffered, so one logRx carries all bytes that arrived since the
    // last readyRead.
    const QByteArray chunk = port->readAll();
    emit increaseRxCount(chunk.size());
    emit logRx(chunk);
}

void SerialWorker::onPortError(QSerialPort::SerialPortError error)
{
    // NoError (0) is not an error and is ignored.
    if (error <= QSerialPort::NoError)
        return;
    // Example: ResourceError (9) is named from the table, while a value of 14 or more is printed
    // as its number.
    const QString name
        = error < kPortErrorNameCount ? QString::fromLatin1(kPortErrorNames[error]) : QString::number(int(error));
    // A device that went away (adapter unplugged, pty peer closed) reports a read or resource error
    // on every wake-up of an open port: left open, the port would spin the thread and hide the loss.
    const bool deviceLost = port->isOpen() && (error == QSerialPort::ResourceError || error == QSerialPort::ReadError);
    // A permission error closes the port whether or not it was open. After
    // connectedChanged(false), the general error line is still logged, so such an error gives two
    // lines.
    if (error == QSerialPort::PermissionError || deviceLost) {
        port->close();
        emit logError(tr("Serial port %1. Serial port closed").arg(name));
        emit connectedChanged(false);
    }
    emit logError(tr("Serial port error: %1").arg(name));
}
