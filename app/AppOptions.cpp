#include "AppOptions.h"

#include "OrvelProtocol.h"
#include "ProgrammingKey.h"

#include <QCommandLineParser>
#include <QSettings>

namespace {
const QString kHelp = QStringLiteral("help");
const QString kKey = QStringLiteral("key");
const QString kVersion = QStringLiteral("version");

void addOptions(QCommandLineParser* parser)
{
    parser->setApplicationDescription(QStringLiteral("Orvel-1M radar height sensor tool"));
    // Not addHelpOption(): its --help-all is answered only by QCommandLineParser::process(), which this
    // program does not call, so it would open the window instead.
    parser->addOption(QCommandLineOption({ QStringLiteral("h"), kHelp }, QStringLiteral("Print these options.")));
    parser->addOption(QCommandLineOption(
        kVersion, QStringLiteral("Print the version, the same as orvelctl's and orvel-sim's; needs no display.")));
    parser->addOption(QCommandLineOption(kKey,
        QStringLiteral("The updater's programming key in hexadecimal, as the sensor's documentation gives it "
                       "(default: the settings file's %1, else the simulator's key %2).")
            .arg(AppOptions::settingsKeyName(), ProgrammingKey::toText(OrvelProtocol::programmingKey())),
        QStringLiteral("HEX")));
}
}

bool AppOptions::asksForVersion(const QStringList& arguments)
{
    QCommandLineParser parser;
    addOptions(&parser);
    // Qt's own options (-platform, -display, ...) are unknown here; parse() below judges the command line.
    parser.parse(arguments);
    return parser.isSet(kVersion);
}

bool AppOptions::parse(const QStringList& arguments, QSettings* settings, AppOptions* options, QString* error)
{
    QCommandLineParser parser;
    addOptions(&parser);
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return false;
    }
    if (parser.isSet(kHelp)) {
        *error = parser.helpText();
        return false;
    }
    options->programmingKey = OrvelProtocol::programmingKey();
    if (parser.isSet(kKey))
        return ProgrammingKey::parse(parser.value(kKey), &options->programmingKey, error);
    if (settings && settings->contains(settingsKeyName())) {
        if (!ProgrammingKey::parse(settings->value(settingsKeyName()).toString(), &options->programmingKey, error)) {
            *error = QStringLiteral("%1 in %2: %3").arg(settingsKeyName(), settings->fileName(), *error);
            return false;
        }
    }
    return true;
}
