#include "SimSettingsStore.h"

#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

SimSettingsStore::SimSettingsStore(QString path)
    : path_(std::move(path))
{
}

bool SimSettingsStore::load(const SimSettings& defaults, SimSettings* settings, QString* error) const
{
    *settings = defaults;
    if (path_.isEmpty() || !QFile::exists(path_))
        return true;
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read state file %1: %2").arg(path_, file.errorString());
        return false;
    }
    QJsonParseError parseError {};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        const QString reason = document.isNull() ? parseError.errorString() : QStringLiteral("not a JSON object");
        *error = QStringLiteral("state file %1 is not valid: %2").arg(path_, reason);
        return false;
    }
    QString valueError;
    if (!SimSettings::fromJson(document.object(), defaults, settings, &valueError)) {
        *error = QStringLiteral("state file %1 is not valid: %2").arg(path_, valueError);
        return false;
    }
    return true;
}

bool SimSettingsStore::save(const SimSettings& settings, QString* error) const
{
    if (path_.isEmpty())
        return true;
    // Written aside and renamed, so that a crash never leaves half a file behind.
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(settings.toJson()).toJson()) < 0
        || !file.commit()) {
        *error = QStringLiteral("cannot write state file %1: %2").arg(path_, file.errorString());
        return false;
    }
    return true;
}
