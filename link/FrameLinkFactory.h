#pragma once

#include "FrameLink.h"

#include <QString>

// Chooses the kind of connection by the port's name: "replay:PATH" is a recorded trace,
// "PLUGIN:INTERFACE" a CAN interface opened through QtSerialBus, anything else a serial adapter's port.
class FrameLinkFactory {
public:
    struct Options {
        // 0: a CAN interface runs at 1 Mbit/s, as the serial adapter does.
        int canBitrate = 0;
        // A recorded trace plays as recorded; 0 as fast as it is taken.
        double replaySpeed = 1.0;
    };

    static FrameLink::Kind kindOf(const QString& portName);
    static FrameLink* create(const QString& portName, QObject* parent);
    static FrameLink* create(const QString& portName, QObject* parent, const Options& options);
};
