#pragma once

#include <QSerialPort>
#include <QString>

// Serial parameters the protocol client hands to the worker when it opens the port.
struct PortSettings {
    QString name;
    int baudRate = 57600;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
    QSerialPort::FlowControl flowControl = QSerialPort::NoFlowControl;
};
