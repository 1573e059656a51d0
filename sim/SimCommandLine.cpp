/*
 * Turns the program's arguments into a SimConfig. The options are declared once in Options,
 * QCommandLineParser splits the arguments, and the read helpers check each value against its
 * range, writing the first failure's reason into the shared text. Help and version are answered
 * before any value is checked, and the caller's config is written only when every value passes.
 * Options that shape the serial line and adapter are refused together with --bus, and that check
 * needs the parsed faults, so it runs last.
 */
#include "SimCommandLine.h"

#include "CanBusName.h"
#include "ToolVersion.h"

#include <QCommandLineParser>

#include <limits>

namespace {
// One hour, the ceiling for every millisecond option.
constexpr qint64 kMaxMs = 3600 * 1000;
constexpr qint64 kMaxBaud = 4000000;
constexpr double kMaxRateHz = 1000.0;

// Shown by --help ahead of the option list.
const char kDescription[]
    = "Simulates an Orvel-1M radar height sensor behind a serial CAN adapter on a pseudo-terminal,\n"
      "or with --bus straight on a CAN bus. Prints the port's path (the bus name with --bus) as the\n"
      "first line of standard output and runs until SIGINT or SIGTERM; at exit prints a summary to\n"
      "standard error.";

// A trailing string after the value name is the option's default, which parser.value() returns
// when the option is absent; options without one read as empty.
struct Options {
    // Not addHelpOption(): its --help-all is answered only by QCommandLineParser::process(), which this
    // program does not call, so it would start the simulator instead.
    QCommandLineOption help { QStringList { "h", "help" }, "Print these options." };
    QCommandLineOption version { "version", "Print the version, the same as the window's and orvelctl's." };
    QCommandLineOption link { "link", "Also make a symbolic link PATH to the port; removed on exit.", "PATH" };
    QCommandLineOption address { "address",
        "Sensor address 0..15 unless the state file saved another (default 0). A list such as 1,4,9 puts "
        "a sensor at each address on the same bus, each with its own settings, state file entry, "
        "telemetry, updater and faults.",
        "N[,N...]", "0" };
    QCommandLineOption answerMs { "answer-ms", "Answer every request after MS milliseconds (default 2).", "MS", "2" };
    QCommandLineOption state { "state",
        "Keep saved settings and the firmware revision in FILE (JSON); "
        "without it nothing survives a restart.",
        "FILE" };
    QCommandLineOption rate { "rate", "Telemetry cycles per second while measuring, 0 for none (default 20).", "HZ",
        "20" };
    QCommandLineOption eraseMs { "erase-ms", "The firmware erase lasts MS milliseconds (default 1500).", "MS", "1500" };
    QCommandLineOption imageOut { "image-out",
        "Write every accepted firmware image to FILE; with several addresses, the sensor started at "
        "address N writes FILE with -N ahead of its extension (image.bin: image-4.bin).",
        "FILE" };
    QCommandLineOption baud { "baud",
        "Pace the serial line at B baud, 10 bits a byte, both ways; "
        "0 for an unpaced line (default 57600).",
        "B", "57600" };
    QCommandLineOption replies { "replies",
        "Adapter replies: lawicel (CR, \"z\" for frames, BEL for errors), "
        "cr (a bare CR for all accepted) or silent (default lawicel).",
        "MODE", "lawicel" };
    QCommandLineOption seed { "seed", "Seed of the scripted scene and the garbage (default 1).", "N", "1" };
    QCommandLineOption mute { "mute", "Fault: the sensor answers no request (telemetry goes on)." };
    QCommandLineOption lateMs { "late-ms", "Fault: answer after N milliseconds instead of --answer-ms.", "N" };
    QCommandLineOption dropFirst { "drop-first", "Fault: the first N requests to the sensor are lost.", "N", "0" };
    QCommandLineOption eraseNever { "erase-never", "Fault: the firmware erase never ends." };
    QCommandLineOption refuseImage { "refuse-image",
        "Fault: the updater refuses every image at the firmware flag, as a sensor whose firmware does "
        "not take it would." };
    QCommandLineOption garbage { "garbage",
        "Fault: mix junk bytes, lone CRs, BELs, extended and remote lines "
        "into the stream." };
    // Repeatable, so parse reads all of its values with values(), and SimFault::parse checks each
    // one.
    QCommandLineOption fault { "fault",
        "Fault aimed at one request, repeatable: KIND:TARGET:K[:MS] strikes the K-th TARGET to arrive "
        "(from 1, resends included). TARGET: header, data, start (the updater's block header, data "
        "chunk, start request) or request (any updater request). KIND: late:TARGET:K:MS (the answer "
        "leaves after MS ms), lose-answer (taken, never answered), lose-request (never reaches the "
        "sensor), garbage-burst (line noise ahead of the answer), silent:TARGET:K:MS (from there, "
        "requests are taken but none is answered for MS ms). E.g. --fault late:data:30:1100.",
        "FAULT" };
    QCommandLineOption trace { "trace", "Log every frame both ways to FILE in the candump log format.", "FILE" };
    QCommandLineOption bus { "bus",
        "Put the sensor straight on the CAN bus PLUGIN:INTERFACE instead of behind an adapter on a "
        "pseudo-terminal, e.g. virtualcan:can0, virtualcan:tcp://127.0.0.1:35470/can0 or socketcan:vcan0.",
        "BUS" };
};

// Reads the value as a 64-bit number first, so the range check also catches values that would
// overflow int before the narrowing cast. For example, --baud 5000000 fails against the 4000000
// ceiling.
bool readInteger(const QCommandLineParser& parser, const QCommandLineOption& option, qint64 min, qint64 max, int* value,
    QString* error)
{
    bool ok = false;
    const QString text = parser.value(option);
    const qint64 number = text.toLongLong(&ok);
    if (!ok || number < min || number > max) {
        *error = QStringLiteral("--%1 wants a whole number from %2 to %3, not \"%4\"")
                     .arg(option.names().first())
                     .arg(min)
                     .arg(max)
                     .arg(text);
        return false;
    }
    *value = int(number);
    return true;
}

// Splits on commas and checks each part alone: "1,4,9" gives 1, 4 and 9, while "1,,4" fails at the
// empty part and "4,4" fails at the second 4 as a duplicate. `addresses` is left as it was on any
// failure.
bool readAddresses(const QString& text, QVector<int>* addresses, QString* error)
{
    QVector<int> read;
    for (const QString& part : text.split(QLatin1Char(','))) {
        bool ok = false;
        const int address = part.toInt(&ok);
        if (!ok || address < 0 || address > 15 || read.contains(address)) {
            *error = QStringLiteral("--address wants addresses from 0 to 15, each once, separated by commas, "
                                    "not \"%1\"")
                         .arg(text);
            return false;
        }
        read.append(address);
    }
    *addresses = read;
    return true;
}

bool readRate(const QCommandLineParser& parser, const QCommandLineOption& option, double* value, QString* error)
{
    bool ok = false;
    const QString text = parser.value(option);
    const double rate = text.toDouble(&ok);
    // The negated range also refuses a value that compares false both ways, such as NaN.
    if (!ok || !(rate >= 0 && rate <= kMaxRateHz)) {
        *error = QStringLiteral("--rate wants a number from 0 to %1, not \"%2\"").arg(kMaxRateHz).arg(text);
        return false;
    }
    *value = rate;
    return true;
}

// Only the three exact lower-case names are accepted.
bool readReplies(const QString& text, SimReplyMode* mode, QString* error)
{
    if (text == QLatin1String("lawicel"))
        *mode = SimReplyMode::Lawicel;
    else if (text == QLatin1String("cr"))
        *mode = SimReplyMode::Cr;
    else if (text == QLatin1String("silent"))
        *mode = SimReplyMode::Silent;
    else {
        *error = QStringLiteral("--replies wants lawicel, cr or silent, not \"%1\"").arg(text);
        return false;
    }
    return true;
}

// On a bus there is no serial line and no adapter: what shapes them has no meaning there.
bool readBus(const QCommandLineParser& parser, const Options& o, SimConfig* config, QString* error)
{
    // Without --bus nothing changes and config->bus stays empty, which keeps the simulator behind
    // the adapter on the serial line.
    if (!parser.isSet(o.bus))
        return true;
    const QString bus = parser.value(o.bus);
    if (!CanBusName::parse(bus)) {
        *error = QStringLiteral("--bus wants PLUGIN:INTERFACE, e.g. virtualcan:can0, not \"%1\"").arg(bus);
        return false;
    }
    // Only options given explicitly count, so their defaults, such as a baud of 57600, don't trip
    // this check.
    for (const QCommandLineOption* lineOption : { &o.link, &o.baud, &o.replies, &o.garbage }) {
        if (parser.isSet(*lineOption)) {
            *error = QStringLiteral("--%1 is about the adapter's serial line: it does not go with --bus")
                         .arg(lineOption->names().first());
            return false;
        }
    }
    // Relies on config->faults being filled already, which is why parse reads the faults before
    // the bus.
    for (const SimFault& fault : qAsConst(config->faults)) {
        if (fault.kind == SimFault::Kind::GarbageBurst) {
            *error = QStringLiteral("--fault %1 puts noise on the adapter's serial line: it does not go with --bus")
                         .arg(fault.text());
            return false;
        }
    }
    // Set only after every check, so a refused --bus leaves config->bus empty.
    config->bus = bus;
    return true;
}

// Appends in command-line order and stops at the first bad fault, whose reason SimFault::parse has
// already written.
bool readFaults(const QStringList& texts, QVector<SimFault>* faults, QString* error)
{
    for (const QString& text : texts) {
        const std::optional<SimFault> fault = SimFault::parse(text, error);
        if (!fault)
            return false;
        faults->append(*fault);
    }
    return true;
}
}

SimCommandLine::Outcome SimCommandLine::parse(const QStringList& arguments, SimConfig* config, QString* text)
{
    const Options o;
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(kDescription));
    parser.addOptions({ o.help, o.version, o.link, o.address, o.answerMs, o.state, o.rate, o.eraseMs, o.imageOut,
        o.baud, o.replies, o.seed, o.mute, o.lateMs, o.dropFirst, o.eraseNever, o.refuseImage, o.garbage, o.fault,
        o.trace, o.bus });
    // parse() rather than process(), so errors and help come back as text for the caller to print
    // and the program does not exit here.
    if (!parser.parse(arguments)) {
        *text = parser.errorText();
        return Outcome::Error;
    }
    // Help and version win over everything else, even an unexpected positional argument or a bad
    // option value.
    if (parser.isSet(o.help)) {
        *text = parser.helpText();
        return Outcome::Help;
    }
    if (parser.isSet(o.version)) {
        *text = ToolVersion::line(QStringLiteral("orvel-sim"));
        return Outcome::Version;
    }
    if (!parser.positionalArguments().isEmpty()) {
        *text = QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first());
        return Outcome::Error;
    }

    // Filled into a fresh SimConfig so that *config is touched only on success.
    SimConfig read;
    int seed = 0;
    // The && chain stops at the first failure, so `text` names only that option.
    bool ok = readAddresses(parser.value(o.address), &read.addresses, text)
        && readInteger(parser, o.answerMs, 0, kMaxMs, &read.answerMs, text)
        && readRate(parser, o.rate, &read.rateHz, text)
        && readInteger(parser, o.eraseMs, 0, kMaxMs, &read.eraseMs, text)
        && readInteger(parser, o.baud, 0, kMaxBaud, &read.baud, text)
        && readReplies(parser.value(o.replies), &read.replies, text)
        && readInteger(parser, o.seed, 0, std::numeric_limits<int>::max(), &seed, text)
        && readInteger(parser, o.dropFirst, 0, std::numeric_limits<int>::max(), &read.dropFirst, text);
    // Without --late-ms, lateMs keeps -1, so answers follow --answer-ms.
    if (ok && parser.isSet(o.lateMs))
        ok = readInteger(parser, o.lateMs, 0, kMaxMs, &read.lateMs, text);
    ok = ok && readFaults(parser.values(o.fault), &read.faults, text) && readBus(parser, o, &read, text);
    if (!ok)
        return Outcome::Error;
    // The seed was read as a non-negative int, so its cast to quint32 keeps the same value.
    read.seed = quint32(seed);
    read.statePath = parser.value(o.state);
    read.imageOutPath = parser.value(o.imageOut);
    read.tracePath = parser.value(o.trace);
    read.linkPath = parser.value(o.link);
    // Flags carry no value: being present is enough.
    read.mute = parser.isSet(o.mute);
    read.eraseNever = parser.isSet(o.eraseNever);
    read.refuseImage = parser.isSet(o.refuseImage);
    read.garbage = parser.isSet(o.garbage);
    *config = read;
    return Outcome::Run;
}
