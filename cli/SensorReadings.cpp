/*
 * Folds one decoded answer into the readings: a revision answer becomes the firmware name, and a
 * setting answer fills the field its code names, so a later answer for the same code overwrites an
 * earlier one.
 */
#include "SensorReadings.h"

using namespace OrvelProtocol;

void SensorReadings::take(const OrvelCodec::Decoded& answer)
{
    if (const auto* revision = std::get_if<OrvelCodec::RevisionAnswer>(&answer)) {
        firmware = OrvelCodec::firmwareName(*revision);
        return;
    }
    const auto* setting = std::get_if<OrvelCodec::SettingAnswer>(&answer);
    if (!setting)
        return;
    switch (setting->code) {
    case kCodeMeasEnable:
        // Any nonzero value reads as enabled, as the diagnostic flag below does.
        measEn = setting->value != 0;
        break;
    case kCodeThreshold:
        minDistCm = setting->value;
        break;
    case kCodeDiagnostic:
        diagnosticOk = setting->value != 0;
        break;
    case kCodeTxMode:
        txMode = setting->value;
        break;
    case kCodeSensitivity:
        sensitivity = setting->value;
        break;
    default:
        break; // the sensor identifier and the save: nothing orvelctl shows
    }
}
