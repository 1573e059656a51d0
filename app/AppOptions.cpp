#include "AppOptions.h"

#include "OrvelProtocol.h"
#include "ProgrammingKey.h"

#include <QCommandLineParser>
#include <QSettings>

namespace {
constexpr double kMaxReplaySpeed = 1e6;
}

bool AppOptions::parse(const QStringList& arguments, QSettings* settings, AppOptions* options, QString* error)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Orvel-1M radar height sensor tool"));
    parser.addHelpOption();
    const QCommandLineOption key(QStringLiteral("key"),
        QStringLiteral("The updater's programming key in hexadecimal, as the sensor's documentation gives it "
                       "(default: the settings file's %1, else the simulator's key %2).")
            .arg(settingsKeyName(), ProgrammingKey::toText(OrvelProtocol::programmingKey())),
        QStringLiteral("HEX"));
    parser.addOption(key);
    const QCommandLineOption replay(QStringLiteral("replay"),
        QStringLiteral("Play a recorded trace (candump log) into the window at start, as the port replay:FILE."),
        QStringLiteral("FILE"));
    parser.addOption(replay);
    const QCommandLineOption speed(QStringLiteral("speed"),
        QStringLiteral("Recordings play at F times their recorded pace (default 1); 0 plays them as fast as the "
                       "window takes them."),
        QStringLiteral("F"));
    parser.addOption(speed);
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return false;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        *error = parser.helpText();
        return false;
    }
    options->replayPath = parser.value(replay);
    if (parser.isSet(replay) && options->replayPath.isEmpty()) {
        *error = QStringLiteral("--replay wants the file of a recording");
        return false;
    }
    if (parser.isSet(speed)) {
        bool ok = false;
        options->replaySpeed = parser.value(speed).toDouble(&ok);
        if (!ok || !(options->replaySpeed >= 0 && options->replaySpeed <= kMaxReplaySpeed)) {
            *error = QStringLiteral("--speed wants a factor of the recorded pace from 0 to %1, not \"%2\"")
                         .arg(kMaxReplaySpeed)
                         .arg(parser.value(speed));
            return false;
        }
    }
    options->programmingKey = OrvelProtocol::programmingKey();
    if (parser.isSet(key))
        return ProgrammingKey::parse(parser.value(key), &options->programmingKey, error);
    if (settings && settings->contains(settingsKeyName())) {
        if (!ProgrammingKey::parse(settings->value(settingsKeyName()).toString(), &options->programmingKey, error)) {
            *error = QStringLiteral("%1 in %2: %3").arg(settingsKeyName(), settings->fileName(), *error);
            return false;
        }
    }
    return true;
}
