/*
 * Converts the sensor's stored settings to and from a JSON object. fromJson reads each key through
 * helpers that leave a missing key alone and reject a wrong type or range with a message naming
 * the key. It works on a copy of the defaults, so a failed read changes nothing in the caller's
 * settings.
 */
#include "SimSettings.h"

#include <QJsonArray>

namespace {
const QString kMeasurementEnabled = QStringLiteral("measurementEnabled");
const QString kThreshold = QStringLiteral("threshold");
const QString kTxMode = QStringLiteral("txMode");
const QString kSensitivity = QStringLiteral("sensitivity");
const QString kSensorId = QStringLiteral("sensorId");
const QString kDiagnosticOk = QStringLiteral("diagnosticOk");
const QString kFirmwareRevision = QStringLiteral("firmwareRevision");

// A missing key returns true and leaves *value untouched; only a JSON boolean is accepted, so 1 or
// "true" is an error.
bool readBool(const QJsonObject& json, const QString& key, bool* value, QString* error)
{
    if (!json.contains(key))
        return true;
    if (!json.value(key).isBool()) {
        *error = QStringLiteral("\"%1\" must be true or false").arg(key);
        return false;
    }
    *value = json.value(key).toBool();
    return true;
}

// Accepts only a JSON number that is whole and within 0..max, so 2.5, -1 or max+1 fail. The range
// test comes before the cast to qint64, so an out-of-range double is never converted.
bool readInteger(const QJsonValue& value, qint64 max, qint64* result)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    if (number < 0 || number > double(max) || number != double(qint64(number)))
        return false;
    *result = qint64(number);
    return true;
}

// T(number) keeps every bit as long as max fits T, which each call in fromJson keeps: 1, 255 and
// 15 go into quint8 and kMaxThreshold into quint32.
template <typename T>
bool readUnsigned(const QJsonObject& json, const QString& key, qint64 max, T* value, QString* error)
{
    if (!json.contains(key))
        return true;
    qint64 number = 0;
    if (!readInteger(json.value(key), max, &number)) {
        *error = QStringLiteral("\"%1\" must be a whole number from 0 to %2").arg(key).arg(max);
        return false;
    }
    *value = T(number);
    return true;
}

// The revision must be an array of exactly three whole numbers 0..255. A non-array gives an empty
// array from toArray and fails the size check, the loop stops at the first bad element, and
// *revision is written only when all three pass.
bool readRevision(const QJsonObject& json, std::array<quint8, 3>* revision, QString* error)
{
    if (!json.contains(kFirmwareRevision))
        return true;
    const QJsonArray parts = json.value(kFirmwareRevision).toArray();
    std::array<quint8, 3> result {};
    bool ok = json.value(kFirmwareRevision).isArray() && parts.size() == 3;
    for (int k = 0; ok && k < 3; ++k) {
        qint64 number = 0;
        ok = readInteger(parts.at(k), 255, &number);
        result[size_t(k)] = quint8(number);
    }
    if (!ok) {
        *error = QStringLiteral("\"%1\" must be three whole numbers from 0 to 255").arg(kFirmwareRevision);
        return false;
    }
    *revision = result;
    return true;
}
}

QJsonObject SimSettings::toJson() const
{
    QJsonObject json;
    json.insert(kMeasurementEnabled, measurementEnabled);
    json.insert(kThreshold, qint64(threshold));
    json.insert(kTxMode, txMode);
    json.insert(kSensitivity, sensitivity);
    json.insert(kSensorId, sensorId);
    json.insert(kDiagnosticOk, diagnosticOk);
    json.insert(kFirmwareRevision, QJsonArray { firmwareRevision[0], firmwareRevision[1], firmwareRevision[2] });
    return json;
}

bool SimSettings::fromJson(const QJsonObject& json, const SimSettings& defaults, SimSettings* settings, QString* error)
{
    SimSettings read = defaults;
    // The && chain stops at the first failure, so *error names only the first bad key in this
    // order.
    const bool ok = readBool(json, kMeasurementEnabled, &read.measurementEnabled, error)
        && readUnsigned(json, kThreshold, kMaxThreshold, &read.threshold, error)
        && readUnsigned(json, kTxMode, 1, &read.txMode, error)
        && readUnsigned(json, kSensitivity, 255, &read.sensitivity, error)
        && readUnsigned(json, kSensorId, 15, &read.sensorId, error)
        && readBool(json, kDiagnosticOk, &read.diagnosticOk, error)
        && readRevision(json, &read.firmwareRevision, error);
    if (ok)
        *settings = read;
    return ok;
}

// Compares all seven fields; a field added to the struct needs adding here as well as in toJson
// and fromJson.
bool SimSettings::operator==(const SimSettings& other) const
{
    return measurementEnabled == other.measurementEnabled && threshold == other.threshold && txMode == other.txMode
        && sensitivity == other.sensitivity && sensorId == other.sensorId && diagnosticOk == other.diagnosticOk
        && firmwareRevision == other.firmwareRevision;
}
