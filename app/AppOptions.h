#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QSettings;

// The window's command line, with the settings file behind it.
struct AppOptions {
    // The updater's programming key: --key, else the settings file's updater/key, else the simulator's.
    QByteArray programmingKey;
    // A recording to play at start (--replay), and how fast recordings play (--speed).
    QString replayPath;
    double replaySpeed = 1.0;

    // False with the reason in `error` for an option that cannot be used; `settings` may be null.
    static bool parse(const QStringList& arguments, QSettings* settings, AppOptions* options, QString* error);
    static QString settingsKeyName() { return QStringLiteral("updater/key"); }
};
