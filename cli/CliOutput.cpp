/*
 * Formats sensor results for standard output. Settings and scans come out as aligned text or JSON,
 * update outcomes as a table whose columns fit their widest cell, and monitor reports as a
 * fixed-width table, CSV or candump lines. The functions keep no state between calls, and each
 * line they return ends in a newline. Monitor rows take a time in microseconds since the epoch,
 * which nowUs reads from the system clock.
 */
#include "CliOutput.h"

#include "CandumpTrace.h"
#include "SettingSyntax.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include <chrono>
#include <cstdio>

namespace {
// The longest setting name, "sensitivity", has 11 characters, so padding to 12 starts every value
// in the same column.
constexpr int kNameWidth = 12;
constexpr qint64 kMicrosPerMilli = 1000;
constexpr qint64 kMicrosPerSecond = 1000000;

QString line(const QString& name, const QString& value)
{
    return name.leftJustified(kNameWidth) + QLatin1Char(' ') + value + QLatin1Char('\n');
}

QString okText(bool ok)
{
    return ok ? QStringLiteral("ok") : QStringLiteral("failed");
}

// Range and snr are whole numbers on the wire; speed comes in steps of 0.05.
QString rangeText(float range)
{
    return QString::number(double(range), 'f', 0);
}
QString speedText(float speed)
{
    return QString::number(double(speed), 'f', 2);
}
QString snrText(float snr)
{
    return QString::number(double(snr), 'f', 0);
}
}

// Prints a reading only when the sensor supplied it. With fields other than All, only firmware and
// diagnostic appear.
QString CliOutput::settingsText(const SensorReadings& r, Fields fields)
{
    const bool all = fields == Fields::All;
    QString text;
    if (r.firmware)
        text += line(QStringLiteral("firmware"), *r.firmware);
    if (all && r.measEn)
        text += line(QStringLiteral("meas-en"), SettingSyntax::onOff(*r.measEn));
    if (all && r.minDistCm)
        text += line(QStringLiteral("min-dist"), QString::number(*r.minDistCm));
    if (r.diagnosticOk)
        text += line(QStringLiteral("diagnostic"), okText(*r.diagnosticOk));
    if (all && r.txMode)
        text += line(QStringLiteral("tx-mode"), SettingSyntax::txModeText(*r.txMode));
    if (all && r.sensitivity)
        text += line(QStringLiteral("sensitivity"), QString::number(*r.sensitivity));
    return text;
}

// Uses the same selection as settingsText, with underscore keys and raw booleans and numbers
// instead of on/off text.
QJsonObject CliOutput::settingsJson(const SensorReadings& r, Fields fields)
{
    const bool all = fields == Fields::All;
    QJsonObject json;
    if (r.firmware)
        json.insert(QStringLiteral("firmware"), *r.firmware);
    if (all && r.measEn)
        json.insert(QStringLiteral("meas_en"), *r.measEn);
    if (all && r.minDistCm)
        json.insert(QStringLiteral("min_dist_cm"), *r.minDistCm);
    if (r.diagnosticOk)
        json.insert(QStringLiteral("diagnostic_ok"), *r.diagnosticOk);
    if (all && r.txMode)
        json.insert(QStringLiteral("tx_mode"), SettingSyntax::txModeText(*r.txMode));
    if (all && r.sensitivity)
        json.insert(QStringLiteral("sensitivity"), *r.sensitivity);
    return json;
}

QByteArray CliOutput::jsonLine(const QJsonObject& object)
{
    // Compact JSON plus a newline, so a series of objects comes out one object per line.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

QString CliOutput::scanText(const ScanResult& result)
{
    // A negative field width left-justifies: the address and firmware columns are padded to 7 and
    // 16 characters.
    QString text = QStringLiteral("%1  %2  %3\n")
                       .arg(QStringLiteral("address"), -7)
                       .arg(QStringLiteral("firmware"), -16)
                       .arg(QStringLiteral("diagnostic"));
    for (const ScanResult::Sensor& sensor : result.sensors) {
        // A sensor without a diagnostic result shows "no answer", while scanJson leaves
        // diagnostic_ok out instead.
        const QString diagnostic = sensor.diagnosticOk ? okText(*sensor.diagnosticOk) : QStringLiteral("no answer");
        text += QStringLiteral("%1  %2  %3\n")
                    .arg(sensor.address, -7)
                    .arg(OrvelCodec::firmwareName(sensor.revision), -16)
                    .arg(diagnostic);
    }
    return text;
}

QJsonObject CliOutput::scanJson(const ScanResult& result)
{
    QJsonArray sensors;
    for (const ScanResult::Sensor& sensor : result.sensors) {
        QJsonObject entry { { QStringLiteral("address"), sensor.address },
            { QStringLiteral("firmware"), OrvelCodec::firmwareName(sensor.revision) },
            { QStringLiteral("late"), sensor.late } };
        if (sensor.diagnosticOk)
            entry.insert(QStringLiteral("diagnostic_ok"), *sensor.diagnosticOk);
        sensors.append(entry);
    }
    return QJsonObject { { QStringLiteral("sensors"), sensors } };
}

QString CliOutput::flashTable(const QVector<FlashOutcome>& outcomes)
{
    const QString none = QStringLiteral("-");
    QVector<QStringList> rows { { QStringLiteral("port"), QStringLiteral("address"), QStringLiteral("firmware before"),
        QStringLiteral("outcome"), QStringLiteral("duration"), QStringLiteral("restarts") } };
    for (const FlashOutcome& outcome : outcomes) {
        rows.append({ outcome.port, QString::number(outcome.address), outcome.firmwareBefore.value_or(none),
            outcome.text,
            outcome.durationMs < 0 ? none : QStringLiteral("%1 s").arg(double(outcome.durationMs) / 1000.0, 0, 'f', 1),
            QString::number(outcome.restarts) });
    }
    QVector<int> widths(rows.first().size(), 0);
    for (const QStringList& row : qAsConst(rows)) {
        for (int k = 0; k < row.size(); ++k)
            widths[k] = qMax(widths[k], row.at(k).size());
    }
    QString text;
    for (const QStringList& row : qAsConst(rows)) {
        QString line;
        for (int k = 0; k < row.size(); ++k) {
            // Numbers to the right, words to the left.
            const bool numeric = k == 1 || k >= 4;
            const QString cell = numeric ? row.at(k).rightJustified(widths[k]) : row.at(k).leftJustified(widths[k]);
            line += (k == 0 ? QString() : QStringLiteral("  ")) + cell;
        }
        text += line + QLatin1Char('\n');
    }
    return text;
}

QString CliOutput::tableHeader()
{
    // Widths and alignment match tableRow's, so each header sits over its column.
    return QStringLiteral("%1  %2 %3 %4 %5 %6\n")
        .arg(QStringLiteral("time"), -12)
        .arg(QStringLiteral("kind"), -10)
        .arg(QStringLiteral("id"), 3)
        .arg(QStringLiteral("range_cm"), 8)
        .arg(QStringLiteral("speed"), 7)
        .arg(QStringLiteral("snr"), 4);
}

QString CliOutput::tableRow(qint64 timeUs, const TelemetryRow& row)
{
    // Microseconds are cut down to milliseconds and shown as local time of day.
    const QString time
        = QDateTime::fromMSecsSinceEpoch(timeUs / kMicrosPerMilli).toString(QStringLiteral("HH:mm:ss.zzz"));
    const QString none = QStringLiteral("-");
    return QStringLiteral("%1  %2 %3 %4 %5 %6\n")
        .arg(time, -12)
        .arg(row.kind, -10)
        .arg(row.hasValues ? QString::number(row.id) : none, 3)
        .arg(row.hasValues ? rangeText(row.range) : none, 8)
        .arg(row.hasValues ? speedText(row.speed) : none, 7)
        .arg(row.hasValues ? snrText(row.snr) : none, 4);
}

QString CliOutput::csvHeader()
{
    return QStringLiteral("time,kind,id,range_cm,speed,snr\n");
}

// One formatting call into the stack: a recording converted at full speed writes a million rows. The
// values are whole centimetres and steps of 0.05 m/s, which printf rounds as QString::number does.
QByteArray CliOutput::csvRow(qint64 timeUs, const TelemetryRow& row)
{
    char line[160];
    const QByteArray kind = row.kind.toUtf8();
    const long long seconds = timeUs / kMicrosPerSecond;
    const long long micros = timeUs % kMicrosPerSecond;
    // A row without values keeps four empty fields, so every line has six columns. With timeUs
    // 12345678 the time field is "12.345678".
    const int length = row.hasValues
        ? std::snprintf(line, sizeof line, "%lld.%06lld,%s,%d,%.0f,%.2f,%.0f\n", seconds, micros, kind.constData(),
            row.id, double(row.range), double(row.speed), double(row.snr))
        : std::snprintf(line, sizeof line, "%lld.%06lld,%s,,,,\n", seconds, micros, kind.constData());
    // snprintf returns the length it wanted to write, so a row longer than the buffer is clamped
    // to the 159 bytes actually written, and a negative result to none.
    return QByteArray(line, qBound(0, length, int(sizeof line) - 1));
}

QByteArray CliOutput::candumpLine(qint64 timeUs, const CanPacket& frame)
{
    return CandumpTrace::formatLine(timeUs, frame);
}

qint64 CliOutput::nowUs()
{
    using namespace std::chrono;
    // Wall-clock time from the system clock in microseconds, the unit the row formatters take.
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}
