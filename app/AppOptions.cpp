/*
 * Reads the window's command line into an AppOptions, using the settings file as a fallback for
 * the programming key. Both entry points build their parser through addOptions, so they accept the
 * same options. asksForVersion only looks for --version and ignores any error. parse checks the
 * options in a fixed order and stops at the first one that cannot be used, leaving the reason in
 * its error string. --help takes the same failing path, with the help text as the error.
 */
#include "AppOptions.h"

#include "OrvelProtocol.h"
#include "ProgrammingKey.h"

#include <QCommandLineParser>
#include <QSettings>

namespace {
const QString kHelp = QStringLiteral("help");
const QString kKey = QStringLiteral("key");
const QString kLang = QStringLiteral("lang");
const QString kReplay = QStringLiteral("replay");
const QString kSpeed = QStringLiteral("speed");
const QString kVersion = QStringLiteral("version");
// The top of the --speed range, which the error message quotes.
constexpr double kMaxReplaySpeed = 1e6;

// Shared by both parsers so that they know the same options; the --key help text computes its two
// defaults each time it is built.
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
    parser->addOption(QCommandLineOption(kLang,
        QStringLiteral("The language of the window and its log: en or ru (default: the system's if the tool has "
                       "it, else ru; a C or POSIX locale keeps ru)."),
        QStringLiteral("LANG")));
    parser->addOption(QCommandLineOption(kReplay,
        QStringLiteral("Play a recorded trace (candump log) into the window at start, as the port replay:FILE."),
        QStringLiteral("FILE")));
    parser->addOption(QCommandLineOption(kSpeed,
        QStringLiteral("Recordings play at F times their recorded pace (default 1); 0 plays them as fast as the "
                       "window takes them."),
        QStringLiteral("F")));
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
    if (parser.isSet(kLang)) {
        // fromCode gives nothing for a code it does not know, and that empty result is the error
        // below.
        options->language = InterfaceLanguage::fromCode(parser.value(kLang));
        if (!options->language) {
            *error = QStringLiteral("--lang wants en or ru, not \"%1\"").arg(parser.value(kLang));
            return false;
        }
    }
    options->replayPath = parser.value(kReplay);
    // value() is empty both when --replay is absent and when it was given an empty name; isSet
    // tells the two apart.
    if (parser.isSet(kReplay) && options->replayPath.isEmpty()) {
        *error = QStringLiteral("--replay wants the file of a recording");
        return false;
    }
    if (parser.isSet(kSpeed)) {
        bool ok = false;
        options->replaySpeed = parser.value(kSpeed).toDouble(&ok);
        // The range test is negated so that a NaN, which fails both comparisons, is refused as
        // well: "2.5" passes, while "-1" and "1e7" do not.
        if (!ok || !(options->replaySpeed >= 0 && options->replaySpeed <= kMaxReplaySpeed)) {
            *error = QStringLiteral("--speed wants a factor of the recorded pace from 0 to %1, not \"%2\"")
                         .arg(kMaxReplaySpeed)
                         .arg(parser.value(kSpeed));
            return false;
        }
    }
    // The simulator's key is set first, so it stays unless --key or a usable settings entry
    // replaces it.
    options->programmingKey = OrvelProtocol::programmingKey();
    if (parser.isSet(kKey)) {
        options->programmingKeyGiven = true;
        // --key wins over the settings file, and a key that does not parse fails the whole command
        // line with that parser's reason.
        return ProgrammingKey::parse(parser.value(kKey), &options->programmingKey, error);
    }
    if (settings && settings->contains(settingsKeyName())) {
        QByteArray fromFile;
        QString ignored;
        // A settings entry that does not parse is passed over without a message; its reason goes
        // into ignored.
        if (ProgrammingKey::parse(settings->value(settingsKeyName()).toString(), &fromFile, &ignored))
            options->programmingKey = fromFile;
    }
    return true;
}
