#pragma once

#include "SimSettings.h"

#include <QJsonObject>
#include <QString>

// The sensor's flash: a JSON file. Without a path nothing is written and nothing survives the process.
// Several sensors share one file, one entry each under its key (the address it was started with);
// a sensor alone has the whole file.
class SimSettingsStore {
public:
    explicit SimSettingsStore(QString path = QString(), QString key = QString());

    QString path() const { return path_; }

    // A missing file or entry gives `defaults` and is no error.
    bool load(const SimSettings& defaults, SimSettings* settings, QString* error) const;
    bool save(const SimSettings& settings, QString* error) const;

private:
    // The file's object; an absent file is an empty one.
    bool readFile(QJsonObject* object, QString* error) const;
    bool readEntry(const QJsonObject& file, QJsonObject* entry, QString* error) const;

    QString path_;
    QString key_;
};
