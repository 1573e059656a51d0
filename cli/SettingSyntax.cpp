/*
 * Translates between the command-line words of the sensor settings and CliSetting values. One name
 * table serves both directions. parse finds the word in it and then checks the value by the
 * setting's kind: either a fixed pair of words or a decimal number inside the range the header
 * declares. name, valueText and helpLines turn settings back into the same words and ranges, so
 * the texts parse accepts and the texts printed stay alike.
 */
#include "SettingSyntax.h"

namespace {
const QString kOn = QStringLiteral("on");
const QString kOff = QStringLiteral("off");
const QString kCw = QStringLiteral("cw");
const QString kFmcw = QStringLiteral("fmcw");

struct NameEntry {
    CliSetting::Name name;
    const char* word;
};
// Each name has one word here, and both parse and name scan this table, so a word added here is
// both accepted and printed.
const NameEntry kNames[] = {
    { CliSetting::Name::MeasEn, "meas-en" },
    { CliSetting::Name::MinDist, "min-dist" },
    { CliSetting::Name::TxMode, "tx-mode" },
    { CliSetting::Name::Sensitivity, "sensitivity" },
    { CliSetting::Name::SensorId, "sensor-id" },
};

// For example, {20, 20000} gives "a whole number from 20 to 20000".
QString rangeText(SettingSyntax::Range range)
{
    return QStringLiteral("a whole number from %1 to %2").arg(range.min).arg(range.max);
}
}

bool SettingSyntax::parseNumber(const QString& text, Range range, int* value)
{
    // Only the digits 0 to 9 pass, so "+5", "-1" and " 7" fail here; an empty text passes this
    // loop, but toInt then reports failure.
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    bool ok = false;
    // A digit string too long for an int makes toInt fail rather than wrap, so it is rejected like
    // any other bad number.
    const int number = text.toInt(&ok, 10);
    // With kSensorId, "15" passes and "16" fails; leading zeros are allowed, so "007" reads as 7.
    if (!ok || number < range.min || number > range.max)
        return false;
    *value = number;
    return true;
}

bool SettingSyntax::parse(const QString& name, const QString& value, CliSetting* setting, QString* error)
{
    const NameEntry* entry = nullptr;
    for (const NameEntry& candidate : kNames) {
        if (name == QLatin1String(candidate.word))
            entry = &candidate;
    }
    if (!entry) {
        *error
            = QStringLiteral("unknown setting \"%1\" (meas-en, min-dist, tx-mode, sensitivity, sensor-id)").arg(name);
        return false;
    }
    CliSetting read;
    read.name = entry->name;
    bool ok = false;
    QString wanted;
    switch (entry->name) {
    case CliSetting::Name::MeasEn:
        // Matching is exact and case-sensitive, so "ON" fails; the value set on failure is never
        // used, because read is stored only when ok.
        ok = value == kOn || value == kOff;
        read.value = value == kOn ? 1 : 0;
        wanted = QStringLiteral("on or off");
        break;
    case CliSetting::Name::TxMode:
        ok = value == kCw || value == kFmcw;
        // cw is stored as 0 and fmcw as 1, the mapping that txModeText turns back into words.
        read.value = value == kFmcw ? 1 : 0;
        wanted = QStringLiteral("cw or fmcw");
        break;
    case CliSetting::Name::MinDist:
        ok = parseNumber(value, kMinDistCm, &read.value);
        wanted = rangeText(kMinDistCm) + QStringLiteral(" (cm)");
        break;
    case CliSetting::Name::Sensitivity:
        ok = parseNumber(value, kSensitivity, &read.value);
        wanted = rangeText(kSensitivity);
        break;
    case CliSetting::Name::SensorId:
        ok = parseNumber(value, kSensorId, &read.value);
        wanted = rangeText(kSensorId);
        break;
    }
    // For "min-dist 5" the error reads: min-dist wants a whole number from 20 to 20000 (cm), not
    // "5".
    if (!ok) {
        *error = QStringLiteral("%1 wants %2, not \"%3\"").arg(name, wanted, value);
        return false;
    }
    *setting = read;
    return true;
}

QString SettingSyntax::name(CliSetting::Name name)
{
    for (const NameEntry& entry : kNames) {
        if (entry.name == name)
            return QLatin1String(entry.word);
    }
    // Empty for a name that has no entry in the table.
    return QString();
}

QString SettingSyntax::txModeText(int mode)
{
    // Any mode other than 0 prints as fmcw.
    return mode == 0 ? kCw : kFmcw;
}

QString SettingSyntax::valueText(const CliSetting& setting)
{
    switch (setting.name) {
    case CliSetting::Name::MeasEn:
        return onOff(setting.value != 0);
    case CliSetting::Name::TxMode:
        return txModeText(setting.value);
    default:
        // min-dist, sensitivity and sensor-id print as plain decimal numbers.
        return QString::number(setting.value);
    }
}

QString SettingSyntax::helpLines()
{
    // The ranges come from the same constants that parse checks against, so the help shows exactly
    // what is accepted.
    return QStringLiteral("                      meas-en on|off    measurement enable\n"
                          "                      min-dist CM       minimum distance, %1 to %2 cm\n"
                          "                      tx-mode cw|fmcw   transmit mode\n"
                          "                      sensitivity N     %3 to %4\n"
                          "                      sensor-id N       the sensor's address, %5 to %6; the rest of\n"
                          "                                        the call follows the sensor to it\n")
        .arg(kMinDistCm.min)
        .arg(kMinDistCm.max)
        .arg(kSensitivity.min)
        .arg(kSensitivity.max)
        .arg(kSensorId.min)
        .arg(kSensorId.max);
}
