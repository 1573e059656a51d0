/*
 * Reads the remembered window values from a QSettings file once, at construction. It checks that
 * the file exists, then that it could be read and parsed, then each entry; every unusable entry is
 * listed by name and keeps its default. The state and that list feed problem(). The setters write
 * straight back through the same QSettings object.
 */
#include "WindowSettings.h"

#include "AppOptions.h"
#include "ProgrammingKey.h"

#include <QFileInfo>
#include <QSettings>

namespace {
const QString kPort = QStringLiteral("window/port");
const QString kAddress = QStringLiteral("window/address");
const QString kFirmwareFolder = QStringLiteral("window/firmwareFolder");
const QString kWindowGeometry = QStringLiteral("window/geometry");
const QString kPacketViewerGeometry = QStringLiteral("packetViewer/geometry");
}

WindowSettings::WindowSettings(QSettings* settings)
    : settings_(settings)
{
    read();
}

void WindowSettings::read()
{
    // A missing file leaves every member at its default, with nothing listed as unusable.
    if (!QFileInfo::exists(settings_->fileName())) {
        state_ = State::Missing;
        return;
    }
    // Reading every key makes QSettings parse the file, and so know whether it could.
    const QStringList keys = settings_->allKeys();
    // Either an access error or a file that is not readable gives Unreadable. A format error is
    // checked only after that.
    if (settings_->status() == QSettings::AccessError || !QFileInfo(settings_->fileName()).isReadable()) {
        state_ = State::Unreadable;
        return;
    }
    if (settings_->status() == QSettings::FormatError) {
        state_ = State::Damaged;
        return;
    }

    port_ = text(kPort);
    firmwareFolder_ = text(kFirmwareFolder);
    windowGeometry_ = bytes(kWindowGeometry);
    packetViewerGeometry_ = bytes(kPacketViewerGeometry);
    // The address must be a whole number from 0 to kMaxAddress. "7" is kept, while "16" or "x"
    // leaves 0 and lists the key.
    if (keys.contains(kAddress)) {
        bool ok = false;
        const int address = settings_->value(kAddress).toString().toInt(&ok);
        if (ok && address >= 0 && address <= kMaxAddress)
            address_ = address;
        else
            unusable_ << kAddress;
    }
    // The key itself is taken by the command line's reader; an unusable one leaves the default there.
    const QString keyName = AppOptions::settingsKeyName();
    if (keys.contains(keyName)) {
        QByteArray key;
        QString error;
        const QVariant value = settings_->value(keyName);
        // The key is only validated here and the parsed bytes are dropped. Anything but a single
        // text, or text that the key parser rejects, lists the entry.
        if (value.type() != QVariant::String || !ProgrammingKey::parse(value.toString(), &key, &error))
            unusable_ << keyName;
    }
    // Set only after every file-level check passed, so it never hides Missing, Unreadable or
    // Damaged.
    if (!unusable_.isEmpty())
        state_ = State::EntriesUnusable;
}

QString WindowSettings::text(const QString& name)
{
    if (!settings_->contains(name))
        return QString();
    // A text with a comma written by hand, without quotes, reads as a list.
    const QVariant value = settings_->value(name);
    if (value.type() != QVariant::String) {
        unusable_ << name;
        return QString();
    }
    return value.toString();
}

QByteArray WindowSettings::bytes(const QString& name)
{
    if (!settings_->contains(name))
        return QByteArray();
    const QVariant value = settings_->value(name);
    // Any other type, such as hand-written text, lists the entry and gives an empty array.
    if (value.type() != QVariant::ByteArray) {
        unusable_ << name;
        return QByteArray();
    }
    return value.toByteArray();
}

QString WindowSettings::problem() const
{
    const QString file = settings_->fileName();
    switch (state_) {
    case State::Read:
        return QString();
    case State::Missing:
        return tr("Файл настроек %1 не найден, взяты значения по умолчанию").arg(file);
    case State::Unreadable:
        return tr("Файл настроек %1 не читается, взяты значения по умолчанию").arg(file);
    case State::Damaged:
        return tr("Файл настроек %1 повреждён, взяты значения по умолчанию").arg(file);
    case State::EntriesUnusable:
        return tr("Файл настроек %1: вместо %2 взяты значения по умолчанию")
            .arg(file, unusable_.join(QStringLiteral(", ")));
    }
    return QString();
}

void WindowSettings::setPort(const QString& port)
{
    write(kPort, port);
}

void WindowSettings::setAddress(int address)
{
    // Bypasses write(), so the address is always stored, 0 included.
    settings_->setValue(kAddress, address);
}

void WindowSettings::setFirmwareFolder(const QString& folder)
{
    write(kFirmwareFolder, folder);
}

void WindowSettings::setWindowGeometry(const QByteArray& geometry)
{
    write(kWindowGeometry, geometry);
}

void WindowSettings::setPacketViewerGeometry(const QByteArray& geometry)
{
    write(kPacketViewerGeometry, geometry);
}

void WindowSettings::write(const QString& name, const QVariant& value)
{
    // Emptiness is judged on the value converted to bytes. An empty string or array removes the
    // entry, so the next read takes the default instead of an empty value.
    if (value.toByteArray().isEmpty())
        settings_->remove(name);
    else
        settings_->setValue(name, value);
}

void WindowSettings::setProgrammingKey(const QByteArray& key)
{
    settings_->setValue(AppOptions::settingsKeyName(), ProgrammingKey::toText(key));
}
