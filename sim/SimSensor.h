#pragma once

#include "SimReport.h"
#include "SimSettings.h"
#include "SimSettingsStore.h"

#include <QByteArray>

// The sensor's configuration side: settings in RAM, a copy in flash, and the "Radar Back" answers.
// Every answer is 4 bytes (DLC 4): byte 0 is the request's code with bit 7 set, then the value.
// A refused request is answered with bit 7 clear, which the tool decodes as nothing.
class SimSensor {
public:
    static constexpr int kAnswerDlc = 4;

    SimSensor(const SimSettings& saved, const SimSettingsStore& store, SimReport* report);

    int address() const { return settings_.sensorId; }
    const SimSettings& settings() const { return settings_; }
    const SimSettings& savedSettings() const { return saved_; }

    // Answers one "Radar Configuration" payload.
    QByteArray answer(const QByteArray& request);

    // A new image went into flash: its revision is kept at once, unlike the settings that wait for a save.
    void raiseFirmwareRevision();

private:
    QByteArray save();
    bool writeFlash();

    SimSettings settings_;
    SimSettings saved_;
    SimSettingsStore store_;
    SimReport* report_;
};
