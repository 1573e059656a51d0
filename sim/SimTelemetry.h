#pragma once

#include "CanPacket.h"
#include "SimScene.h"

#include <QVector>

// The telemetry frames of one measurement: "Target Status", its "Target Info" frames and "Orvel Info".
// All are sent with DLC 8; the bytes the layouts leave unused are 0.
class SimTelemetry {
public:
    static constexpr int kDlc = 8;

    static QVector<CanPacket> frames(const SimMeasurement& measurement, int address);

    static QByteArray statusPayload(int targetCount);
    // id, snr, range in cm (big-endian), unused, 11-bit speed code in steps of 0.05, unused.
    static QByteArray targetPayload(const SimTarget& target);
    // Speeds from -51.15 to +51.2 in steps of 0.05; codes above 1024 are negative.
    static int speedCode(double speedMps);
};
