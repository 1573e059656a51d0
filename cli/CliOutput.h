#pragma once

#include "FlashOutcome.h"
#include "ScanResult.h"
#include "SensorReadings.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QVector>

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

    // The sensors a scan found, one line each under a header: address, firmware, diagnostic.
    static QString scanText(const ScanResult& result);
    // {"sensors": [{"address", "firmware", "diagnostic_ok", "late"}, ...]}; "diagnostic_ok" is left
    // out when the diagnostic went unanswered; "late": the revision came after the scan's answer time
    // (a slow sensor, or a line busy with telemetry).
    static QJsonObject scanJson(const ScanResult& result);

    // The summary of several updates: port, address, firmware before, outcome, duration, restarts;
    // one row per sensor, columns as wide as their widest entry.
    static QString flashTable(const QVector<FlashOutcome>& outcomes);

    static QString tableHeader();
    static QString tableRow(qint64 timeUs, const TelemetryRow& row);
    static QString csvHeader();
    static QByteArray csvRow(qint64 timeUs, const TelemetryRow& row);
    static QByteArray candumpLine(qint64 timeUs, const CanPacket& frame);

    // Microseconds since 1970, the time base of every row.
    static qint64 nowUs();
};
