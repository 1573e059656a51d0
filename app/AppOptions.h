#pragma once

#include "InterfaceLanguage.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

class QSettings;

// The window's command line, with the settings file behind it.
struct AppOptions {
    // The updater's programming key: --key, else the settings file's updater/key, else the simulator's.
    // An entry of the file that is no key leaves the simulator's (WindowSettings says so in the log).
    QByteArray programmingKey;
    // Given with --key, so that the settings file keeps it for the next runs.
    bool programmingKeyGiven = false;
    // --lang; nothing: the system's choice.
    std::optional<InterfaceLanguage::Language> language;
    // A recording to play at start (--replay), and how fast recordings play (--speed).
    QString replayPath;
    double replaySpeed = 1.0;

    // --version is answered before the application object exists, since that needs a display.
    static bool asksForVersion(const QStringList& arguments);
    // False with the reason in `error` for an option that cannot be used; `settings` may be null.
    static bool parse(const QStringList& arguments, QSettings* settings, AppOptions* options, QString* error);
    static QString settingsKeyName() { return QStringLiteral("updater/key"); }
};
