#pragma once

#include "FrameLink.h"

#include <QString>

// Chooses the kind of connection by the port's name: "PLUGIN:INTERFACE" is a CAN interface opened
// through QtSerialBus, anything else a serial adapter's port.
class FrameLinkFactory {
public:
    static FrameLink::Kind kindOf(const QString& portName);
    // A CAN interface runs at 1 Mbit/s, as the serial adapter does.
    static FrameLink* create(const QString& portName, QObject* parent);
    static FrameLink* createWithCanBitrate(const QString& portName, QObject* parent, int canBitrate);
};
