#pragma once

#include "SensorReadings.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

struct CanPacket;

// What orvelctl prints as results: settings as "name value" lines or JSON, telemetry rows as a
// table or CSV, frames in the candump log format.
class CliOutput {
public:
    enum class Fields { Info, All };

    // One telemetry row: the selected target ("height"), one detected object ("object"), or a
    // measurement that found nothing ("no-objects", without values).
    struct TelemetryRow {
        QString kind;
        bool hasValues = true;
        int id = 0;
        float range = 0;
        float speed = 0;
        float snr = 0;
    };

    // "firmware     Orvel-1M_1.2.0" and so on, in the order of the sensor's settings; absent values
    // are left out.
    static QString settingsText(const SensorReadings& readings, Fields fields);
    static QJsonObject settingsJson(const SensorReadings& readings, Fields fields);
    static QByteArray jsonLine(const QJsonObject& object);

    static QString tableHeader();
    static QString tableRow(qint64 timeUs, const TelemetryRow& row);
    static QString csvHeader();
    static QString csvRow(qint64 timeUs, const TelemetryRow& row);
    static QByteArray candumpLine(qint64 timeUs, const CanPacket& frame);

    // Microseconds since 1970, the time base of every row.
    static qint64 nowUs();
};
