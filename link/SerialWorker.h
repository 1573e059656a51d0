#pragma once

#include "PortSettings.h"

#include <QByteArray>
#include <QObject>
#include <QSerialPort>

// The only object that touches the COM port. Lives in the protocol client's worker thread.
class SerialWorker : public QObject {
    Q_OBJECT
public:
    SerialWorker();
    ~SerialWorker() override;

    // 0 open, 10 configuration error, 11 already open, 12 open error.
    int openPort(const PortSettings& settings);
    void closePort();
    int writeBytes(const QByteArray& data);
    int sendString(const QString& text);
    int sendData(const QByteArray& data);

    bool isOpen() const { return port->isOpen(); }
    QString portName() const { return port->portName(); }

signals:
    void logInfo(QString message);
    void logWarning(QString message);
    void logError(QString message);
    void logTx(QByteArray data);
    void logRx(QByteArray data);
    void bytesReceived(qint64);
    void bytesTransmitted(qint64);
    // false when the port was closed by an error (permission lost, device gone).
    void connectedChanged(bool state);
    void increaseTxCount(int count);
    void increaseRxCount(int count);
    void serialPortClosed();

private slots:
    void onPortWriteTimeout();
    void onReadyRead();
    void onPortError(QSerialPort::SerialPortError error);

private:
    QSerialPort* port;
};
