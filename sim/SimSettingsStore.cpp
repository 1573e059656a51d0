/*
 * Loads and saves one sensor's settings as a JSON file. With an empty key the whole file is the
 * settings object. With a key the file is an object of per-address entries, each top-level key
 * checked to be an address, and save rewrites only its own entry. load and save do nothing when
 * the path is empty.
 */
#include "SimSettingsStore.h"

#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

namespace {
constexpr int kMaxAddress = 15;

// Only the plain decimal form of 0..15 counts: "04" or "+4" convert to 4 but differ from
// QString::number(4), so they are rejected.
bool isAddressKey(const QString& key)
{
    bool ok = false;
    const int address = key.toInt(&ok);
    return ok && address >= 0 && address <= kMaxAddress && key == QString::number(address);
}
}

SimSettingsStore::SimSettingsStore(QString path, QString key)
    : path_(std::move(path))
    , key_(std::move(key))
{
}

bool SimSettingsStore::readFile(QJsonObject* object, QString* error) const
{
    *object = QJsonObject();
    if (!QFile::exists(path_))
        return true;
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read state file %1: %2").arg(path_, file.errorString());
        return false;
    }
    QJsonParseError parseError {};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        // A null document means the text did not parse; otherwise it parsed but is not an object,
        // for example an array.
        const QString reason = document.isNull() ? parseError.errorString() : QStringLiteral("not a JSON object");
        *error = QStringLiteral("state file %1 is not valid: %2").arg(path_, reason);
        return false;
    }
    *object = document.object();
    return true;
}

bool SimSettingsStore::readEntry(const QJsonObject& file, QJsonObject* entry, QString* error) const
{
    if (key_.isEmpty()) {
        *entry = file;
        return true;
    }
    // A file of one sensor's settings would otherwise be taken for an empty list and overwritten.
    for (auto it = file.begin(); it != file.end(); ++it) {
        if (!isAddressKey(it.key()) || !it.value().isObject()) {
            *error = QStringLiteral("state file %1 is not valid: with several sensors it holds one object per "
                                    "address, e.g. {\"1\": {...}, \"4\": {...}}, not \"%2\"")
                         .arg(path_, it.key());
            return false;
        }
    }
    *entry = file.value(key_).toObject();
    return true;
}

bool SimSettingsStore::load(const SimSettings& defaults, SimSettings* settings, QString* error) const
{
    *settings = defaults;
    if (path_.isEmpty())
        return true;
    QJsonObject file;
    QJsonObject entry;
    if (!readFile(&file, error) || !readEntry(file, &entry, error))
        return false;
    QString valueError;
    if (!SimSettings::fromJson(entry, defaults, settings, &valueError)) {
        const QString where = key_.isEmpty() ? QString() : QStringLiteral(" (address %1)").arg(key_);
        *error = QStringLiteral("state file %1 is not valid%2: %3").arg(path_, where, valueError);
        return false;
    }
    return true;
}

bool SimSettingsStore::save(const SimSettings& settings, QString* error) const
{
    if (path_.isEmpty())
        return true;
    QJsonObject document = settings.toJson();
    if (!key_.isEmpty()) {
        // The other sensors' entries stay as they are; a file that cannot be read starts afresh.
        QString ignored;
        // readFile clears document first, so on success it holds the file's entries in place of
        // the toJson result above; the entry for key_ is then inserted or overwritten.
        if (!readFile(&document, &ignored))
            document = QJsonObject();
        document.insert(key_, settings.toJson());
    }
    // Written aside and renamed, so that a crash never leaves half a file behind.
    QSaveFile file(path_);
    // If write returns -1 or commit fails, the temporary file is discarded and the old file stays
    // as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(document).toJson()) < 0 || !file.commit()) {
        *error = QStringLiteral("cannot write state file %1: %2").arg(path_, file.errorString());
        return false;
    }
    return true;
}
