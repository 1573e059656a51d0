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
    const QCommandLineOption lang(QStringLiteral("lang"),
        QStringLiteral("The language of the window and its log: en or ru (default: the system's if the tool has "
                       "it, else ru; a C or POSIX locale keeps ru)."),
        QStringLiteral("LANG"));
    parser.addOption(lang);
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return false;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        *error = parser.helpText();
        return false;
    }
    if (parser.isSet(lang)) {
        options->language = InterfaceLanguage::fromCode(parser.value(lang));
        if (!options->language) {
            *error = QStringLiteral("--lang wants en or ru, not \"%1\"").arg(parser.value(lang));
            return false;
        }
    }
    options->programmingKey = OrvelProtocol::programmingKey();
    if (parser.isSet(key)) {
        options->programmingKeyGiven = true;
        return ProgrammingKey::parse(parser.value(key), &options->programmingKey, error);
    }
    if (settings && settings->contains(settingsKeyName())) {
        QByteArray fromFile;
        QString ignored;
        if (ProgrammingKey::parse(settings->value(settingsKeyName()).toString(), &fromFile, &ignored))
            options->programmingKey = fromFile;
    }
    return true;
}
