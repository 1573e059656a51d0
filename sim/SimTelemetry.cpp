/*
 * Builds the CAN frames of one measurement. A status frame with the target count comes first, then
 * one target frame per target, then a frame for the selected target, all 8 bytes long and
 * addressed through requestId.
 */
#include "SimTelemetry.h"

#include "OrvelProtocol.h"

#include <QtMath>

#include <algorithm>

using namespace OrvelProtocol;

namespace {
constexpr double kSpeedStep = 0.05;
constexpr int kMaxSpeedCode = 1024;
constexpr int kSpeedCodes = 2048;

CanPacket packet(int kind, int address, const QByteArray& payload)
{
    return { requestId(kind, address), SimTelemetry::kDlc, payload };
}
}

QVector<CanPacket> SimTelemetry::frames(const SimMeasurement& measurement, int address)
{
    QVector<CanPacket> frames;
    frames.reserve(measurement.targets.size() + 2);
    frames.append(packet(kTargetStatus, address, statusPayload(measurement.targets.size())));
    for (const SimTarget& target : measurement.targets)
        frames.append(packet(kTargetInfo, address, targetPayload(target)));
    frames.append(packet(kOrvelInfo, address, targetPayload(measurement.selected)));
    return frames;
}

QByteArray SimTelemetry::statusPayload(int targetCount)
{
    QByteArray payload(kDlc, '\0');
    payload[0] = char(std::clamp(targetCount, 0, 255));
    return payload;
}

QByteArray SimTelemetry::targetPayload(const SimTarget& target)
{
    // The range is rounded to centimetres and clamped to 16 bits: 12.34 m gives 1234 = 0x04D2,
    // sent as 0x04 then 0xD2.
    const int rangeCm = std::clamp(qRound(target.rangeM * 100.0), 0, 0xFFFF);
    const int speed = speedCode(target.speedMps);
    QByteArray payload(kDlc, '\0');
    payload[0] = char(target.id);
    payload[1] = char(std::clamp(qRound(target.snr), 0, 255));
    payload[2] = char(rangeCm >> 8);
    payload[3] = char(rangeCm & 0xFF);
    payload[5] = char(speed >> 8);
    payload[6] = char(speed & 0xFF);
    return payload;
}

int SimTelemetry::speedCode(double speedMps)
{
    // Two's complement over 11 bits: the steps are first clamped to -1023..1024, then -1.0 m/s is
    // -20 steps, stored as -20 + 2048 = 2028.
    const int steps = std::clamp(qRound(speedMps / kSpeedStep), kMaxSpeedCode - kSpeedCodes + 1, kMaxSpeedCode);
    return steps < 0 ? steps + kSpeedCodes : steps;
}
