/*
 * Turns the command-line words into a CliCommand in two passes. First, scan splits options from
 * positional words and records each option's raw text and whether it was given. Then parse reads
 * the command from the positional words, checks each option against that command and converts the
 * option's text with the small parse helpers. Every failure stops at the first problem with a
 * message in error. usage and helpText build the fixed help texts, with helpText inserting the
 * setting ranges from SettingSyntax.
 */
#include "CliOptions.h"

#include "FrameLinkFactory.h"
#include "ProgrammingKey.h"
#include "SettingSyntax.h"

namespace {
// 366 days in seconds (31,622,400), the longest --seconds accepted; in milliseconds it still fits
// qint64 with ample room.
constexpr double kMaxMonitorSeconds = 366.0 * 24 * 3600;
// The bitrates a classic CAN controller offers, from the lowest any plugin names to the highest.
constexpr int kMinBitrate = 5000;
constexpr int kMaxBitrate = 1000000;
// Largest --speed factor; parseSpeed takes 0 as the lower bound.
constexpr double kMaxReplaySpeed = 1e6;

// Raw result of the first pass: each valued option's text and a flag telling whether it was given
// at all, so an empty value differs from an absent one, plus the three bare switches. Nothing is
// validated here.
struct Scan {
    QStringList positionals;
    // The last --port given, while ports keeps every one of them.
    QString port;
    QStringList ports; // every --port, in the order given
    QString address;
    QString seconds;
    QString format;
    QString key;
    QString bitrate;
    QString language;
    QString speed;
    bool portSet = false;
    bool addressSet = false;
    bool secondsSet = false;
    bool formatSet = false;
    bool keySet = false;
    bool bitrateSet = false;
    bool languageSet = false;
    bool speedSet = false;
    bool json = false;
    bool help = false;
    bool version = false;
};

// Splits options from positional words; options that take a value take the next word.
bool scan(const QStringList& arguments, Scan* out, QString* error)
{
    // Ties an option name to the Scan fields it fills. Only --port sets all, so only it keeps
    // every repetition; the others keep just their last value.
    struct Valued {
        const char* name;
        QString* value;
        bool* set;
        QStringList* all = nullptr; // a repeatable option: every value
    };
    const Valued valued[] = {
        { "--port", &out->port, &out->portSet, &out->ports },
        { "--address", &out->address, &out->addressSet },
        { "--seconds", &out->seconds, &out->secondsSet },
        { "--format", &out->format, &out->formatSet },
        { "--key", &out->key, &out->keySet },
        { "--bitrate", &out->bitrate, &out->bitrateSet },
        { "--lang", &out->language, &out->languageSet },
        { "--speed", &out->speed, &out->speedSet },
    };
    // Set by a bare "--": afterwards every word, even one starting with a dash, is positional.
    bool optionsEnded = false;
    for (int k = 0; k < arguments.size(); ++k) {
        const QString& word = arguments.at(k);
        // A negative number is a value, so that its range check can say what is wrong with it.
        const bool negativeNumber = word.size() > 1 && word.at(0) == QLatin1Char('-') && word.at(1).isDigit();
        // Plain words, a lone "-" and negative numbers become positional; parseCommandWords then
        // rejects any it does not expect.
        if (optionsEnded || !word.startsWith(QLatin1Char('-')) || word == QLatin1String("-") || negativeNumber) {
            out->positionals << word;
            continue;
        }
        if (word == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // -h is the only short form; any other single-dash word reaches the name lookup below and
        // is unknown.
        if (word == QLatin1String("--help") || word == QLatin1String("-h")) {
            out->help = true;
            continue;
        }
        if (word == QLatin1String("--version")) {
            out->version = true;
            continue;
        }
        if (word == QLatin1String("--json")) {
            out->json = true;
            continue;
        }
        // The name is the part before any '=', so "--port=COM3" and "--port COM3" meet the same
        // entry. A switch written with '=', such as "--json=x", matched nothing above and ends
        // here as an unknown option.
        const QString name = word.section(QLatin1Char('='), 0, 0);
        const Valued* option = nullptr;
        for (const Valued& candidate : valued) {
            if (name == QLatin1String(candidate.name))
                option = &candidate;
        }
        if (!option) {
            *error = QStringLiteral("unknown option \"%1\"").arg(word);
            return false;
        }
        // With '=' the value is everything after the first '=', possibly empty. Otherwise the next
        // word is taken whatever it looks like, so "--port --json" gives the port the text
        // "--json".
        if (word.contains(QLatin1Char('='))) {
            *option->value = word.section(QLatin1Char('='), 1);
        } else if (k + 1 < arguments.size()) {
            *option->value = arguments.at(++k);
        } else {
            *error = QStringLiteral("%1 wants a value").arg(name);
            return false;
        }
        *option->set = true;
        if (option->all)
            option->all->append(*option->value);
    }
    // Success here only means the words were split; values and where options may stand are checked
    // by parse.
    return true;
}

// Converts seconds to whole milliseconds, rounded half up and never below 1: "2.5" gives 2500,
// while "0.0004" gives 0.9, which truncates to 0 and is then raised to 1.
bool parseSeconds(const QString& text, qint64* ms, QString* error)
{
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    // NaN fails because every comparison with it is false, and infinity exceeds
    // kMaxMonitorSeconds.
    if (!ok || !(seconds > 0 && seconds <= kMaxMonitorSeconds)) {
        *error = QStringLiteral("--seconds wants a number of seconds above 0, not \"%1\"").arg(text);
        return false;
    }
    *ms = qMax<qint64>(1, qint64(seconds * 1000.0 + 0.5));
    return true;
}

// Maps the exact lowercase words to MonitorFormat; any other spelling, such as "CSV", is an error.
bool parseFormat(const QString& text, CliCommand::MonitorFormat* format, QString* error)
{
    if (text == QLatin1String("table"))
        *format = CliCommand::MonitorFormat::Table;
    else if (text == QLatin1String("csv"))
        *format = CliCommand::MonitorFormat::Csv;
    else if (text == QLatin1String("candump"))
        *format = CliCommand::MonitorFormat::Candump;
    else {
        *error = QStringLiteral("--format wants table, csv or candump, not \"%1\"").arg(text);
        return false;
    }
    return true;
}

bool parseBitrate(const QString& text, int* bitrate, QString* error)
{
    bool ok = false;
    // toInt takes whole decimal numbers only, so "500k" or "1e6" fail. The bound check then keeps
    // 5000 to 1000000 inclusive.
    const int value = text.toInt(&ok);
    if (!ok || value < kMinBitrate || value > kMaxBitrate) {
        *error = QStringLiteral("--bitrate wants bits per second from %1 to %2, not \"%3\"")
                     .arg(kMinBitrate)
                     .arg(kMaxBitrate)
                     .arg(text);
        return false;
    }
    *bitrate = value;
    return true;
}

// Reads a comma-separated list, each part checked by SettingSyntax against the sensor-id range.
// The order is kept and a repeat fails, e.g. "1,4,1" reports address 1 twice. addresses is written
// only when the whole list is good.
bool parseAddresses(const QString& text, QVector<int>* addresses, QString* error)
{
    QVector<int> read;
    for (const QString& part : text.split(QLatin1Char(','))) {
        int address = 0;
        if (!SettingSyntax::parseNumber(part, SettingSyntax::kSensorId, &address)) {
            *error = QStringLiteral("--address wants a whole number from 0 to 15, or a list such as 1,4,9, not \"%1\"")
                         .arg(text);
            return false;
        }
        if (read.contains(address)) {
            *error = QStringLiteral("--address %1 names address %2 twice").arg(text).arg(address);
            return false;
        }
        read.append(address);
    }
    *addresses = read;
    return true;
}

// Several ports and several addresses make sense for a batch of updates only.
bool checkBatch(const Scan& s, const CliCommand& read, QString* error)
{
    const bool update = read.kind == CliCommand::Kind::Update;
    if (s.ports.size() > 1 && !update) {
        *error = QStringLiteral("several --port go with update only");
        return false;
    }
    // indexOf returns a port's first position, so a later duplicate shows where it differs from k.
    // For a, b, a the check fails at k = 2 with index 0. The comparison is by exact text.
    for (int k = 0; k < s.ports.size(); ++k) {
        if (s.ports.indexOf(s.ports.at(k)) != k) {
            *error = QStringLiteral("--port %1 is given twice").arg(s.ports.at(k));
            return false;
        }
    }
    if (read.addresses.size() > 1 && !update) {
        *error = QStringLiteral("a list of addresses goes with update only");
        return false;
    }
    // This holds even for a single address, since scan walks every address itself.
    if (s.addressSet && read.kind == CliCommand::Kind::Scan) {
        *error = QStringLiteral("scan asks every address: --address does not go with it");
        return false;
    }
    return true;
}

// 0 is allowed and means no pacing. NaN fails because the negated range test is true for it.
bool parseSpeed(const QString& text, double* speed, QString* error)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !(value >= 0 && value <= kMaxReplaySpeed)) {
        *error = QStringLiteral("--speed wants a factor of the recorded pace from 0 (as fast as it goes) to %1, "
                                "not \"%2\"")
                     .arg(kMaxReplaySpeed)
                     .arg(text);
        return false;
    }
    *speed = value;
    return true;
}

// Checks the positional word count of a command. Fewer words give "missing argument", and more
// name the first extra word, e.g. "info x" reports x.
bool expectWords(const QStringList& words, int count, const QString& synopsis, QString* error)
{
    if (words.size() == count)
        return true;
    *error = words.size() < count ? QStringLiteral("%1: missing argument").arg(synopsis)
                                  : QStringLiteral("%1: unexpected argument \"%2\"").arg(synopsis, words.at(count));
    return false;
}

// Chooses the command from the first word and reads its arguments. Kind is set before the count
// check, and values come from words.value, which gives an empty string past the end, so a short
// command fails through expectWords instead of indexing out of range.
bool parseCommandWords(const QStringList& words, CliCommand* command, QString* error)
{
    const QString verb = words.value(0);
    if (verb == QLatin1String("info")) {
        command->kind = CliCommand::Kind::Info;
        return expectWords(words, 1, QStringLiteral("info"), error);
    }
    if (verb == QLatin1String("get")) {
        command->kind = CliCommand::Kind::Get;
        return expectWords(words, 1, QStringLiteral("get"), error);
    }
    if (verb == QLatin1String("save")) {
        command->kind = CliCommand::Kind::Save;
        return expectWords(words, 1, QStringLiteral("save"), error);
    }
    if (verb == QLatin1String("monitor")) {
        command->kind = CliCommand::Kind::Monitor;
        return expectWords(words, 1, QStringLiteral("monitor"), error);
    }
    if (verb == QLatin1String("scan")) {
        command->kind = CliCommand::Kind::Scan;
        return expectWords(words, 1, QStringLiteral("scan"), error);
    }
    if (verb == QLatin1String("ports")) {
        command->kind = CliCommand::Kind::Ports;
        return expectWords(words, 1, QStringLiteral("ports"), error);
    }
    if (verb == QLatin1String("update")) {
        command->kind = CliCommand::Kind::Update;
        command->image = words.value(1);
        return expectWords(words, 2, QStringLiteral("update IMAGE"), error);
    }
    if (verb == QLatin1String("set")) {
        command->kind = CliCommand::Kind::Set;
        // An odd count of at least 3 means the verb plus whole pairs: "set a 1 b 2" has 5 words,
        // while 4 words would leave a name without a value.
        if (words.size() < 3 || words.size() % 2 == 0) {
            *error = QStringLiteral("set wants NAME VALUE pairs");
            return false;
        }
        // Settings are kept in the order given. The first bad pair stops with the message
        // SettingSyntax::parse leaves in error.
        for (int k = 1; k < words.size(); k += 2) {
            CliSetting setting;
            if (!SettingSyntax::parse(words.at(k), words.at(k + 1), &setting, error))
                return false;
            command->settings << setting;
        }
        return true;
    }
    if (verb == QLatin1String("image")) {
        const QString what = words.value(1);
        if (what == QLatin1String("check")) {
            command->kind = CliCommand::Kind::ImageCheck;
            command->image = words.value(2);
            return expectWords(words, 3, QStringLiteral("image check FILE"), error);
        }
        if (what == QLatin1String("make")) {
            command->kind = CliCommand::Kind::ImageMake;
            command->rawPath = words.value(2);
            command->outPath = words.value(3);
            return expectWords(words, 4, QStringLiteral("image make RAW OUT"), error);
        }
        *error = QStringLiteral("image wants check FILE or make RAW OUT");
        return false;
    }
    *error = verb.isEmpty() ? QStringLiteral("no command given") : QStringLiteral("unknown command \"%1\"").arg(verb);
    return false;
}
}

// Errors from scan come first. Then --help and --version win, ignoring the positional words and
// every other option. After that the command is read and each option checked against it; where an
// option must stand is checked before its text is converted, so a misplaced option is reported as
// such even when its value is also bad.
bool CliOptions::parse(const QStringList& arguments, CliCommand* command, QString* error)
{
    Scan s;
    if (!scan(arguments, &s, error))
        return false;
    // Built locally and copied into command only on the success paths, so a failed parse leaves
    // the caller's command unchanged.
    CliCommand read;
    if (s.help) {
        *command = read; // Kind::Help
        return true;
    }
    if (s.version) {
        read.kind = CliCommand::Kind::Version;
        *command = read;
        return true;
    }
    if (!parseCommandWords(s.positionals, &read, error))
        return false;

    // The commands that accept --json, the same list the message below gives.
    const bool isMonitor = read.kind == CliCommand::Kind::Monitor;
    const bool takesJson = read.kind == CliCommand::Kind::Info || read.kind == CliCommand::Kind::Get
        || read.kind == CliCommand::Kind::Update || read.kind == CliCommand::Kind::Ports
        || read.kind == CliCommand::Kind::Scan;
    if (s.json && !takesJson) {
        *error = QStringLiteral("--json goes with info, get, update, scan and ports only");
        return false;
    }
    if ((s.secondsSet || s.formatSet) && !isMonitor) {
        *error = QStringLiteral("--seconds and --format go with monitor only");
        return false;
    }
    // An empty string among the ports, as from "--port=", counts as no port.
    if (read.needsSensor() && (!s.portSet || s.ports.contains(QString()))) {
        *error = QStringLiteral("this command needs --port PORT");
        return false;
    }
    // allCan ends true only when there is at least one port and every one is a CAN interface;
    // anyReplay is true when any single port is a recording.
    bool allCan = !s.ports.isEmpty();
    bool anyReplay = false;
    for (const QString& port : s.ports) {
        allCan = allCan && FrameLinkFactory::kindOf(port) == FrameLink::Kind::CanBus;
        anyReplay = anyReplay || FrameLinkFactory::kindOf(port) == FrameLink::Kind::Replay;
    }
    // A recording matters only for commands that need a sensor, and any such command other than
    // monitor is refused.
    const bool replay = read.needsSensor() && anyReplay;
    if (replay && !isMonitor) {
        *error = QStringLiteral("a recording cannot answer: %1 needs a sensor; --port replay:PATH plays into "
                                "monitor only")
                     .arg(s.positionals.value(0));
        return false;
    }
    // --speed needs both a recording and monitor; its value is converted only after that holds.
    if (s.speedSet && !(replay && isMonitor)) {
        *error = QStringLiteral("--speed goes with a recording only: --port replay:PATH monitor");
        return false;
    }
    if (s.speedSet && !parseSpeed(s.speed, &read.replaySpeed, error))
        return false;
    // A bitrate is accepted only when every port is a CAN interface; one serial port among several
    // is enough to refuse it.
    if (s.bitrateSet && !(read.needsSensor() && allCan)) {
        *error = QStringLiteral("--bitrate goes with a CAN interface only (--port PLUGIN:INTERFACE); the serial "
                                "adapter always runs the bus at 1000000");
        return false;
    }
    if (s.bitrateSet && !parseBitrate(s.bitrate, &read.canBitrate, error))
        return false;
    if (s.addressSet && !parseAddresses(s.address, &read.addresses, error))
        return false;
    // Runs after parseAddresses, so it sees the parsed list and can refuse several addresses for
    // any command but update.
    if (!checkBatch(s, read, error))
        return false;
    read.address = read.addresses.first();
    if (s.keySet && read.kind != CliCommand::Kind::Update) {
        *error = QStringLiteral("--key goes with update only");
        return false;
    }
    // ProgrammingKey::parse checks and converts the hexadecimal text, leaving its own message in
    // error on failure.
    if (s.keySet && !ProgrammingKey::parse(s.key, &read.programmingKey, error))
        return false;
    if (s.languageSet) {
        // An unknown code leaves language empty, which the test right after catches.
        read.language = InterfaceLanguage::fromCode(s.language);
        if (!read.language) {
            *error = QStringLiteral("--lang wants en or ru, not \"%1\"").arg(s.language);
            return false;
        }
    }
    // Seconds and format are converted last; their placement was already checked above.
    if (s.secondsSet && !parseSeconds(s.seconds, &read.monitorMs, error))
        return false;
    if (s.formatSet && !parseFormat(s.format, &read.format, error))
        return false;
    // port is the first --port, or an empty string when none was given.
    read.port = s.ports.value(0);
    read.ports = s.ports;
    read.json = s.json;
    *command = read;
    return true;
}

QString CliOptions::usage()
{
    return QStringLiteral(
        "usage: orvelctl --port PORT [--address N] info|get [--json]\n"
        "       orvelctl --port PORT [--address N] save\n"
        "       orvelctl --port PORT [--address N] set NAME VALUE [NAME VALUE ...]\n"
        "       orvelctl --port PORT [--address N] update IMAGE [--key HEX] [--json]\n"
        "       orvelctl --port PORT [--port PORT ...] [--address N,N,...] update IMAGE [--key HEX] [--json]\n"
        "       orvelctl --port PORT scan [--json]\n"
        "       orvelctl --port PORT [--address N] monitor [--seconds S] [--format table|csv|candump]\n"
        "       orvelctl --port replay:FILE [--speed F] monitor [--seconds S] [--format table|csv|candump]\n"
        "       orvelctl ports [--json]\n"
        "       orvelctl image check FILE\n"
        "       orvelctl image make RAW OUT\n"
        "       orvelctl --help | --version\n");
}

// Appends the option and command descriptions to usage, with SettingSyntax::helpLines inserted
// under the set entry so the listed ranges come from SettingSyntax. The restrictions stated in
// this text follow the checks in parse and must change with them.
QString CliOptions::helpText()
{
    return usage()
        + QStringLiteral(
            "\n"
            "Reads, writes and flashes an Orvel-1M radar height sensor through a serial CAN adapter or\n"
            "any CAN interface that QtSerialBus opens, with the same protocol client as the window.\n"
            "\n"
            "Options:\n"
            "  --port PORT       the adapter's serial port, e.g. /dev/ttyUSB0 (57600 baud), or a CAN\n"
            "                    interface PLUGIN:INTERFACE, e.g. socketcan:can0, peakcan:usb0,\n"
            "                    virtualcan:can0 or virtualcan:tcp://HOST:PORT/can0 (see ports), or\n"
            "                    replay:FILE, a recording in the candump log format (candump -l,\n"
            "                    monitor --format candump, orvel-sim --trace), for monitor only;\n"
            "                    update takes several --port and flashes them all at once\n"
            "  --bitrate N       with a CAN interface: the bus's bitrate in bit/s, 5000 to 1000000\n"
            "                    (default 1000000, as the serial adapter); SocketCAN's belongs to the\n"
            "                    system: ip link set can0 up type can bitrate N\n"
            "  --address N       address of the sensor to talk to, 0 to 15 (default 0); update takes a\n"
            "                    list, e.g. 1,4,9, and flashes those sensors one after another\n"
            "  --lang en|ru      the language of the client's log lines (default: the system's where\n"
            "                    the tool has it, else ru; a C or POSIX locale keeps ru)\n"
            "  --json            info, get, update, scan and ports: print JSON on standard output\n"
            "  --seconds S       monitor: stop after S seconds (default: run until Ctrl-C, or a\n"
            "                    recording's end)\n"
            "  --speed F         replay: F times the recorded pace (default 1); 0 as fast as the\n"
            "                    output is taken, e.g. to convert a recording: --speed 0 monitor\n"
            "                    --format csv > heights.csv\n"
            "  --format F        monitor: table (default), csv or candump\n"
            "  --key HEX         update: the updater's programming key, 1 to 8 bytes in hexadecimal, as\n"
            "                    the sensor's documentation gives it; the default A55AC33C96 is the key\n"
            "                    of the simulator orvel-sim, not of a real sensor\n"
            "  -h, --help        this text\n"
            "  --version         the version of orvelctl, the same as the window's and orvel-sim's\n"
            "\n"
            "Commands:\n"
            "  info              firmware revision and diagnostic result\n"
            "  get               all settings: firmware, meas-en, min-dist, diagnostic, tx-mode, sensitivity\n"
            "  set NAME VALUE    write settings, several pairs in one call are sent in order; values\n"
            "                    outside these ranges are refused before anything is sent:\n")
        + SettingSyntax::helpLines()
        + QStringLiteral(
            "  save              store the settings in the sensor's flash\n"
            "  update IMAGE      replace the sensor's firmware with IMAGE (.bin or .ldr); a progress bar\n"
            "                    on a terminal, \"<stage> N%\" lines otherwise; a block whose request\n"
            "                    needed a resend is sent again from its header (--json: \"restarts\")\n"
            "                    several sensors (more than one --port, or an address list): one client\n"
            "                    per port, each in a thread of its own, all ports at once; on a terminal\n"
            "                    one progress line per port; at the end a table with port, address,\n"
            "                    firmware before, outcome, duration and restarts (--json: one object a\n"
            "                    line per sensor); a failure on one port leaves the others alone\n"
            "  scan              ask every address 0 to 15 for its firmware revision (100 ms each, no\n"
            "                    resend), then the diagnostic of those that answered; one line per\n"
            "                    sensor: address, firmware, diagnostic; exit 1 when nobody answered\n"
            "  monitor           live telemetry: one row per height report (the selected target) and per\n"
            "                    detected object, columns time, kind, id, range_cm, speed, snr; csv gives\n"
            "                    the time in seconds since 1970; candump gives every received frame as\n"
            "                    \"(seconds.micros) slcan0 ID#DATA\", the can-utils log format; a\n"
            "                    recording gives its recorded times, ends at its end, and names its\n"
            "                    skipped (extended, remote, CAN FD) and malformed lines\n"
            "  ports             every port to give --port: serial ports, running simulators and the\n"
            "                    CAN interfaces of every installed QtSerialBus plugin; one a line: port,\n"
            "                    kind (serial, simulator, can), description; plugins that cannot list\n"
            "                    their interfaces (a vendor library missing) say why on standard error\n"
            "  image check FILE  check an image as the update does, without a sensor\n"
            "  image make RAW OUT\n"
            "                    write OUT: the firmware body RAW (whole 32-bit words) followed by its\n"
            "                    two checksum words\n"
            "\n"
            "Output: results go to standard output; the protocol client's log lines go to standard error\n"
            "with their time stamps, success and failure marks in colour on a terminal (NO_COLOR unset).\n"
            "\n"
            "Ctrl-C stops after the request in flight; during an update it reports the stage reached\n"
            "(with several sensors: every one's, and those not begun are not started).\n"
            "An interrupted monitor ends with success.\n"
            "\n"
            "Exit codes:\n"
            "  0  success\n"
            "  1  the sensor did not answer, the update failed or was interrupted; with several\n"
            "     sensors, any of them was not updated; scan: no sensor answered; a recording\n"
            "     stopped before its end\n"
            "  2  wrong usage, or a command that needs answers given a recording\n"
            "  3  the image is invalid (or cannot be read)\n"
            "  4  the port cannot be opened\n");
}
