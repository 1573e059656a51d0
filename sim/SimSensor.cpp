/*
 * Answers the configuration payloads of one sensor. answer checks the length, then dispatches on
 * the code. A plain code reads a setting; the same code with kAnswerFlag writes it first and falls
 * through to the read's answer. Changes stay in settings_ until a confirmed save copies them to
 * saved_ and writes flash. An accepted image raises the revision in both copies and writes flash
 * at once. Bad requests are reported as violations and refused.
 */
#include "SimSensor.h"

#include "OrvelProtocol.h"

using namespace OrvelProtocol;

namespace {
constexpr quint8 kSaveConfirm = 0x01;

QByteArray answerOf(quint8 code, quint8 p0 = 0, quint8 p1 = 0, quint8 p2 = 0)
{
    const char bytes[] = { char(code), char(p0), char(p1), char(p2) };
    // Always kAnswerDlc bytes; unused value bytes stay zero.
    return QByteArray(bytes, SimSensor::kAnswerDlc);
}

QByteArray refusalOf(quint8 code)
{
    // Only the masked code, with zero value bytes.
    return answerOf(code & kCodeMask);
}

quint8 byteAt(const QByteArray& bytes, int index)
{
    return quint8(bytes.at(index));
}
}

SimSensor::SimSensor(const SimSettings& saved, const SimSettingsStore& store, SimReport* report)
    : settings_(saved)
    , saved_(saved)
    , store_(store)
    , report_(report)
{
}

QByteArray SimSensor::answer(const QByteArray& request)
{
    // An empty request is refused with code 0, so no missing byte is read.
    const quint8 code = request.isEmpty() ? 0 : byteAt(request, 0);
    if (request.size() != kConfigDlc) {
        report_->violation(
            QStringLiteral("configuration request with %1 bytes instead of %2").arg(request.size()).arg(kConfigDlc));
        return refusalOf(code);
    }
    const quint8 p0 = byteAt(request, 1);
    // For a write, code already carries the flag, so the OR leaves it unchanged.
    const quint8 answerCode = code | kAnswerFlag;
    switch (code) {
    case kCodeFirmwareRevision:
        return answerOf(
            answerCode, settings_.firmwareRevision[0], settings_.firmwareRevision[1], settings_.firmwareRevision[2]);
    case kCodeMeasEnable | kAnswerFlag:
        settings_.measurementEnabled = p0 != 0;
        Q_FALLTHROUGH();
    case kCodeMeasEnable:
        return answerOf(answerCode, settings_.measurementEnabled ? 1 : 0);
    case kCodeThreshold | kAnswerFlag:
        // Three bytes, least significant first: 0x10 0x27 0x00 gives 10000.
        settings_.threshold = p0 | (byteAt(request, 2) << 8) | (byteAt(request, 3) << 16);
        Q_FALLTHROUGH();
    case kCodeThreshold:
        return answerOf(answerCode, quint8(settings_.threshold), quint8(settings_.threshold >> 8),
            quint8(settings_.threshold >> 16));
    case kCodeTxMode | kAnswerFlag:
        // Any nonzero value is stored as 1.
        settings_.txMode = p0 != 0 ? 1 : 0;
        Q_FALLTHROUGH();
    case kCodeTxMode:
        return answerOf(answerCode, settings_.txMode);
    case kCodeSensitivity | kAnswerFlag:
        settings_.sensitivity = p0;
        Q_FALLTHROUGH();
    case kCodeSensitivity:
        return answerOf(answerCode, settings_.sensitivity);
    case kCodeDiagnostic:
        return answerOf(answerCode, settings_.diagnosticOk ? 1 : 0);
    case kCodeSensorId | kAnswerFlag:
        // The sensor listens on the new address from the next request on.
        settings_.sensorId = p0 & 0x0F;
        // Only the write form has a case. A plain kCodeSensorId request falls to the default
        // refusal. The new id takes effect in RAM at once, while saved_ keeps the old id until a
        // save.
        return answerOf(answerCode, 0, 0, settings_.sensorId);
    case kCodeSave:
        // A save needs the confirmation byte 0x01, or nothing is stored.
        if (p0 != kSaveConfirm) {
            report_->violation(QStringLiteral("save without its confirmation byte"));
            return refusalOf(code);
        }
        return save();
    default:
        report_->violation(QStringLiteral("unknown configuration code 0x%1").arg(code, 2, 16, QLatin1Char('0')));
        return refusalOf(code);
    }
}

QByteArray SimSensor::save()
{
    saved_ = settings_;
    // saved_ is updated even when the flash write fails. The value byte reports 1 on success and 0
    // on failure.
    return answerOf(kCodeSave, writeFlash() ? kSaveConfirm : 0);
}

void SimSensor::raiseFirmwareRevision()
{
    auto& revision = settings_.firmwareRevision;
    // The tool shows each part as a signed byte: stay below 128.
    if (++revision[2] > 127) {
        // Each part wraps at 128: 1.2.127 becomes 1.3.0, and a minor of 127 wraps to 0.
        revision[2] = 0;
        revision[1] = quint8((revision[1] + 1) % 128);
    }
    // Only the revision is copied, so unsaved changes to other settings stay out of flash.
    saved_.firmwareRevision = revision;
    writeFlash();
}

bool SimSensor::writeFlash()
{
    QString error;
    if (store_.save(saved_, &error))
        return true;
    report_->notice(error);
    return false;
}
