#include "CliOutput.h"

#include "CandumpTrace.h"
#include "SettingSyntax.h"

#include <QDateTime>
#include <QJsonDocument>

#include <chrono>

namespace {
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
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

QString CliOutput::tableHeader()
{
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

QString CliOutput::csvRow(qint64 timeUs, const TelemetryRow& row)
{
    const QString time = QStringLiteral("%1.%2")
                             .arg(timeUs / kMicrosPerSecond)
                             .arg(timeUs % kMicrosPerSecond, 6, 10, QLatin1Char('0'));
    if (!row.hasValues)
        return QStringLiteral("%1,%2,,,,\n").arg(time, row.kind);
    return QStringLiteral("%1,%2,%3,%4,%5,%6\n")
        .arg(time, row.kind, QString::number(row.id), rangeText(row.range), speedText(row.speed), snrText(row.snr));
}

QByteArray CliOutput::candumpLine(qint64 timeUs, const CanPacket& frame)
{
    return CandumpTrace::formatLine(timeUs, frame);
}

qint64 CliOutput::nowUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}
