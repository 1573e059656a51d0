#pragma once

#include "SimSettings.h"

#include <QString>

// The sensor's flash: a JSON file. Without a path nothing is written and nothing survives the process.
class SimSettingsStore {
public:
    explicit SimSettingsStore(QString path = QString());

    QString path() const { return path_; }

    // A missing file gives `defaults` and is no error.
    bool load(const SimSettings& defaults, SimSettings* settings, QString* error) const;
    bool save(const SimSettings& settings, QString* error) const;

private:
    QString path_;
};
