#pragma once

#include <QJsonObject>
#include <QString>

#include <array>

// What the sensor keeps in flash. The threshold is in centimetres, like the ranges it reports.
struct SimSettings {
    bool measurementEnabled = true;
    quint32 threshold = 50; // 24 bits
    quint8 txMode = 1; // 0 or 1
    quint8 sensitivity = 5; // 1..9 as the window offers it
    quint8 sensorId = 0; // the address, 0..15
    bool diagnosticOk = true;
    std::array<quint8, 3> firmwareRevision { { 1, 2, 0 } };

    static constexpr quint32 kMaxThreshold = 0xFFFFFF;

    QJsonObject toJson() const;
    // Keys that are missing keep the values of `defaults`; a key of the wrong type or range is an error.
    static bool fromJson(const QJsonObject& json, const SimSettings& defaults, SimSettings* settings, QString* error);

    bool operator==(const SimSettings& other) const;
    bool operator!=(const SimSettings& other) const { return !(*this == other); }
};
