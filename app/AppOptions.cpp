#include "AppOptions.h"

#include "OrvelProtocol.h"
#include "ProgrammingKey.h"

#include <QCommandLineParser>
#include <QSettings>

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
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return false;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        *error = parser.helpText();
        return false;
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
