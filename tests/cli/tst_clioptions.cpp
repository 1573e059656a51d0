/*
 * Checks CliOptions::parse and SettingSyntax against tables: accepted command lines, refused ones
 * with a piece of the expected message, and each setting's accepted range. Accepted commands are
 * flattened by describe into one line of text so a row states every parsed field at once; refused
 * rows only require the error to contain their reason. Setting rows also check that an accepted
 * value maps back to the same name and text. A last test looks for each command, option, range and
 * exit code in the help text.
 */
#include "CliOptions.h"
#include "SettingSyntax.h"

#include <QtTest>

namespace {
// A command as one line, so that a table row can say all it expects at once.
QString describe(const CliCommand& c)
{
    // Indexed by the Kind value, so the order here must follow the enum's order; the same holds
    // for formats.
    static const char* const kinds[] = { "help", "info", "get", "set", "save", "update", "monitor", "image-check",
        "image-make", "ports", "scan", "version" };
    static const char* const formats[] = { "table", "csv", "candump" };
    QString text = QString::fromLatin1(kinds[int(c.kind)]);
    // Fields appear only when they differ from an unset value, so a row names just what its
    // arguments set; the address is always printed, 0 by default.
    if (!c.port.isEmpty())
        text += QStringLiteral(" port=") + c.port;
    if (c.canBitrate != 0)
        text += QStringLiteral(" bitrate=%1").arg(c.canBitrate);
    // The ports and addrs lists show only when more than one was given; a single one appears only
    // as port or addr.
    if (c.ports.size() > 1)
        text += QStringLiteral(" ports=") + c.ports.join(QLatin1Char(','));
    text += QStringLiteral(" addr=%1").arg(c.address);
    if (c.addresses.size() > 1) {
        QStringList addresses;
        for (const int address : c.addresses)
            addresses << QString::number(address);
        text += QStringLiteral(" addrs=") + addresses.join(QLatin1Char(','));
    }
    if (c.json)
        text += QStringLiteral(" json");
    // Settings print in their parsed order, duplicates kept, each value as the number parse
    // produced.
    for (const CliSetting& s : c.settings)
        text += QStringLiteral(" %1=%2").arg(SettingSyntax::name(s.name)).arg(s.value);
    if (!c.image.isEmpty())
        text += QStringLiteral(" image=") + c.image;
    // raw and out are printed together, since image make sets both.
    if (!c.rawPath.isEmpty())
        text += QStringLiteral(" raw=%1 out=%2").arg(c.rawPath, c.outPath);
    // The key is shown as hex, so 0102030405 on the command line comes back unchanged.
    if (!c.programmingKey.isEmpty())
        text += QStringLiteral(" key=") + QString::fromLatin1(c.programmingKey.toHex());
    if (c.language)
        text += QStringLiteral(" lang=") + InterfaceLanguage::code(*c.language);
    // ms and format are printed only for monitor; ms is -1 when no --seconds was given.
    if (c.kind == CliCommand::Kind::Monitor)
        text += QStringLiteral(" ms=%1 format=%2").arg(c.monitorMs).arg(QLatin1String(formats[int(c.format)]));
    // Speed shows only when it differs from 1.0, so a given 0 is printed.
    if (c.replaySpeed != 1.0)
        text += QStringLiteral(" speed=%1").arg(c.replaySpeed);
    return text;
}

QStringList words(const char* line)
{
    // Empty parts are dropped, so a table row cannot hold an empty argument or one with spaces;
    // --port= below is a single word.
    return QString::fromUtf8(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}
}

class tst_CliOptions : public QObject {
    Q_OBJECT

private slots:
    void readsCommands_data();
    void readsCommands();
    void refusesWrongUsage_data();
    void refusesWrongUsage();
    void settingRanges_data();
    void settingRanges();
    void helpNamesEveryCommandAndExitCode();
};

void tst_CliOptions::readsCommands_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");

    QTest::newRow("info") << words("--port /dev/ttyUSB0 info") << "info port=/dev/ttyUSB0 addr=0";
    // Options may come before or after the command, with a space or an equals sign before the
    // value.
    QTest::newRow("options after the command")
        << words("get --json --port=/dev/x --address 7") << "get port=/dev/x addr=7 json";
    // 15 is the highest address; 16 is refused below.
    QTest::newRow("address bounds") << words("--port p --address 15 save") << "save port=p addr=15";
    // Names map to numbers, cw to 0, fmcw to 1 and off to 0, and a name set twice keeps both pairs
    // in order.
    QTest::newRow("set pairs keep their order")
        << words("--port p set tx-mode cw meas-en off min-dist 20000 sensitivity 1 sensor-id 0 tx-mode fmcw")
        << "set port=p addr=0 tx-mode=0 meas-en=0 min-dist=20000 sensitivity=1 sensor-id=0 tx-mode=1";
    QTest::newRow("recording as recorded")
        << words("--port replay:run.log monitor --format csv") << "monitor port=replay:run.log addr=0 ms=-1 format=csv";
    // The whole text after --port is kept, colons in the file path included, and speed 0 is
    // accepted.
    QTest::newRow("recording as fast as it goes")
        << words("--port replay:/tmp/a:b.log --speed 0 monitor")
        << "monitor port=replay:/tmp/a:b.log addr=0 ms=-1 format=table speed=0";
    QTest::newRow("update with json") << words("--port p update fw.ldr --json")
                                      << "update port=p addr=0 json image=fw.ldr";
    QTest::newRow("update with a programming key") << words("--port p --key 0102030405 update fw.ldr")
                                                   << "update port=p addr=0 image=fw.ldr key=0102030405";
    // After -- a word starting with dashes is taken as the image, not as an option.
    QTest::newRow("an image named like an option after --")
        << words("--port p update -- --odd.bin") << "update port=p addr=0 image=--odd.bin";
    QTest::newRow("monitor runs until interrupted")
        << words("--port p monitor") << "monitor port=p addr=0 ms=-1 format=table";
    // 1.5 seconds becomes 1500 ms.
    QTest::newRow("monitor seconds and format")
        << words("monitor --seconds 1.5 --format candump --port p") << "monitor port=p addr=0 ms=1500 format=candump";
    QTest::newRow("monitor csv") << words("--port p monitor --format=csv --seconds=2")
                                 << "monitor port=p addr=0 ms=2000 format=csv";
    // image check and image make work on files and need no --port.
    QTest::newRow("image check needs no port") << words("image check a.bin") << "image-check addr=0 image=a.bin";
    QTest::newRow("image make") << words("image make body.raw out.bin") << "image-make addr=0 raw=body.raw out=out.bin";
    QTest::newRow("a CAN interface") << words("--port socketcan:can0 get") << "get port=socketcan:can0 addr=0";
    QTest::newRow("a virtual bus on a TCP port")
        << words("--port virtualcan:tcp://127.0.0.1:35470/can0 info")
        << "info port=virtualcan:tcp://127.0.0.1:35470/can0 addr=0";
    QTest::newRow("bitrate of a CAN interface")
        << words("--port peakcan:usb0 --bitrate 500000 save") << "save port=peakcan:usb0 bitrate=500000 addr=0";
    // 5000 is the lowest bitrate accepted; 4999 and 1000001 are refused below.
    QTest::newRow("bitrate bounds") << words("--port peakcan:usb0 --bitrate=5000 monitor --seconds 1")
                                    << "monitor port=peakcan:usb0 bitrate=5000 addr=0 ms=1000 format=table";
    QTest::newRow("ports") << words("ports") << "ports addr=0";
    QTest::newRow("log in English") << words("--port p --lang en get") << "get port=p addr=0 lang=en";
    QTest::newRow("log in Russian") << words("--lang=ru --port p info") << "info port=p addr=0 lang=ru";
    QTest::newRow("scan") << words("--port p scan --json") << "scan port=p addr=0 json";
    // With several --port and a list of addresses, port and addr hold the first of each, and
    // options may follow the image.
    QTest::newRow("update of several ports and addresses")
        << words("update fw.bin --port a --address 1,4,9 --port b --json")
        << "update port=a ports=a,b addr=1 addrs=1,4,9 json image=fw.bin";
    QTest::newRow("update of several CAN interfaces at one bitrate")
        << words("--bitrate 500000 --port socketcan:can0 --port socketcan:can1 update fw.bin")
        << "update port=socketcan:can0 bitrate=500000 ports=socketcan:can0,socketcan:can1 addr=0 image=fw.bin";
    QTest::newRow("ports as json") << words("ports --json") << "ports addr=0 json";
    // --help is taken even when other arguments are wrong, and beats --version, which in turn
    // ignores the rest.
    QTest::newRow("help wins over the rest") << words("--port p set nonsense --help") << "help addr=0";
    QTest::newRow("short help") << words("-h") << "help addr=0";
    QTest::newRow("version wins over the rest") << words("--port p set nonsense --version") << "version addr=0";
    QTest::newRow("help wins over version") << words("--version --help") << "help addr=0";
}

void tst_CliOptions::readsCommands()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    CliCommand command;
    QString error;
    // On failure the parser's error text becomes the failure message.
    QVERIFY2(CliOptions::parse(arguments, &command, &error), qPrintable(error));
    QCOMPARE(describe(command), expected);
}

void tst_CliOptions::refusesWrongUsage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("reason");

    QTest::newRow("nothing") << QStringList() << "no command given";
    QTest::newRow("unknown command") << words("--port p flash") << "unknown command \"flash\"";
    QTest::newRow("unknown option") << words("--port p info --verbose") << "unknown option \"--verbose\"";
    QTest::newRow("no port") << words("info") << "needs --port";
    QTest::newRow("key for another command") << words("--port p --key AA get") << "--key goes with update only";
    // The key is hex: three digits are not whole bytes, and nine bytes exceed the eight allowed.
    QTest::newRow("key of half a byte") << words("--port p --key ABC update fw.bin") << "not whole bytes";
    QTest::newRow("key longer than a frame") << words("--port p --key 010203040506070809 update fw.bin")
                                             << "at most 8";
    // An empty value counts as no port at all.
    QTest::newRow("empty port") << words("--port= get") << "needs --port";
    QTest::newRow("port without value") << words("info --port") << "--port wants a value";
    QTest::newRow("address too high") << words("--port p --address 16 info") << "--address wants";
    // -1 is read as the value of --address, not as an option, and then refused by its range.
    QTest::newRow("address negative") << words("--port p --address -1 info") << "--address wants";
    QTest::newRow("address not a number") << words("--port p --address x info") << "--address wants";
    QTest::newRow("json on set") << words("--port p set meas-en on --json") << "--json goes with";
    QTest::newRow("json on monitor") << words("--port p monitor --json") << "--json goes with";
    QTest::newRow("format off monitor") << words("--port p get --format csv") << "go with monitor only";
    QTest::newRow("bad format") << words("--port p monitor --format xml") << "--format wants";
    QTest::newRow("zero seconds") << words("--port p monitor --seconds 0") << "--seconds wants";
    QTest::newRow("seconds not a number") << words("--port p monitor --seconds soon") << "--seconds wants";
    // A command that takes no arguments refuses an extra word.
    QTest::newRow("extra word") << words("--port p info now") << "unexpected argument \"now\"";
    QTest::newRow("update without image") << words("--port p update") << "missing argument";
    QTest::newRow("set without pairs") << words("--port p set") << "NAME VALUE pairs";
    QTest::newRow("set with a lone name") << words("--port p set meas-en on tx-mode") << "NAME VALUE pairs";
    QTest::newRow("set unknown name") << words("--port p set power 3") << "unknown setting \"power\"";
    QTest::newRow("set bad value") << words("--port p set sensitivity 10") << "sensitivity wants";
    QTest::newRow("set negative value") << words("--port p set min-dist -20") << "min-dist wants";
    // One row per command that needs a sensor reply; each expects the command's first word in the
    // message, so set meas-en on expects set.
    for (const char* command : { "info", "get", "save", "set meas-en on", "update fw.ldr" })
        QTest::newRow(qPrintable(QStringLiteral("recording asked to %1").arg(command)))
            << words("--port replay:run.log") + words(command)
            << QStringLiteral("a recording cannot answer: %1 needs a sensor").arg(words(command).first());
    QTest::newRow("speed of a live port")
        << words("--port /dev/ttyUSB0 --speed 2 monitor") << "--speed goes with a recording";
    QTest::newRow("speed negative") << words("--port replay:run.log --speed -1 monitor") << "--speed wants";
    QTest::newRow("speed not a number") << words("--port replay:run.log --speed fast monitor") << "--speed wants";
    QTest::newRow("bitrate of a recording")
        << words("--port replay:run.log --bitrate 500000 monitor") << "--bitrate goes with a CAN interface only";
    QTest::newRow("bitrate of a serial adapter") << words("--port /dev/ttyUSB0 --bitrate 500000 info")
                                                 << "--bitrate goes with a CAN interface only";
    // A drive-letter colon is not read as a plugin prefix, so this counts as a serial port.
    QTest::newRow("bitrate of a drive letter") << words("--port C:\\COM3 --bitrate 500000 info")
                                               << "--bitrate goes with a CAN interface only";
    // Without any port, --bitrate is refused as well.
    QTest::newRow("bitrate without a sensor") << words("--bitrate 500000 ports") << "--bitrate goes with";
    // The accepted bitrate range is 5000 to 1000000, as a plain number without units.
    QTest::newRow("bitrate too high") << words("--port socketcan:can0 --bitrate 1000001 info") << "--bitrate wants";
    QTest::newRow("bitrate too low") << words("--port socketcan:can0 --bitrate 4999 info") << "--bitrate wants";
    QTest::newRow("bitrate in kbit/s") << words("--port socketcan:can0 --bitrate 500k info") << "--bitrate wants";
    QTest::newRow("a language without a translation") << words("--port p --lang de info") << "--lang wants en or ru";
    QTest::newRow("ports with a word") << words("ports all") << "unexpected argument \"all\"";
    QTest::newRow("image without verb") << words("image") << "image wants check FILE or make RAW OUT";
    QTest::newRow("image make without out") << words("image make raw") << "missing argument";
    QTest::newRow("several ports for get") << words("--port a --port b get") << "several --port go with update only";
    // The same port named twice is refused, not merged.
    QTest::newRow("a port twice") << words("--port a --port a update fw.bin") << "--port a is given twice";
    QTest::newRow("address list for info")
        << words("--port p --address 1,4 info") << "a list of addresses goes with update only";
    QTest::newRow("address twice in a list")
        << words("--port p --address 4,1,4 update fw.bin") << "names address 4 twice";
    // An empty item in the list is refused like any other bad address.
    QTest::newRow("gap in an address list") << words("--port p --address 1,,4 update fw.bin") << "--address wants";
    QTest::newRow("address 16 in a list") << words("--port p --address 1,16 update fw.bin") << "--address wants";
    QTest::newRow("scan of one address") << words("--port p --address 3 scan") << "scan asks every address";
    // One serial port among CAN interfaces is enough to refuse --bitrate.
    QTest::newRow("bitrate with a serial port among them")
        << words("--port socketcan:can0 --port /dev/ttyUSB0 --bitrate 500000 update fw.bin")
        << "--bitrate goes with a CAN interface only";
}

void tst_CliOptions::refusesWrongUsage()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, reason);
    CliCommand command;
    QString error;
    QVERIFY(!CliOptions::parse(arguments, &command, &error));
    // Only part of the message is compared, so the wording around it may change.
    QVERIFY2(error.contains(reason), qPrintable(error));
}

void tst_CliOptions::settingRanges_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("expected");

    // expected is compared only for accepted rows.
    QTest::newRow("meas-en on") << "meas-en"
                                << "on" << true << 1;
    QTest::newRow("meas-en off") << "meas-en"
                                 << "off" << true << 0;
    QTest::newRow("meas-en 1") << "meas-en"
                               << "1" << false << 0;
    // Value names are case-sensitive, and a number is refused where a name is wanted.
    QTest::newRow("meas-en ON") << "meas-en"
                                << "ON" << false << 0;
    QTest::newRow("tx-mode cw") << "tx-mode"
                                << "cw" << true << 0;
    QTest::newRow("tx-mode fmcw") << "tx-mode"
                                  << "fmcw" << true << 1;
    QTest::newRow("tx-mode 2") << "tx-mode"
                               << "2" << false << 0;
    QTest::newRow("min-dist below") << "min-dist"
                                    << "19" << false << 0;
    // min-dist takes 20 to 20000 as plain digits only: a unit, a plus sign or a number too large
    // for any integer is refused.
    QTest::newRow("min-dist lowest") << "min-dist"
                                     << "20" << true << 20;
    QTest::newRow("min-dist highest") << "min-dist"
                                      << "20000" << true << 20000;
    QTest::newRow("min-dist above") << "min-dist"
                                    << "20001" << false << 0;
    QTest::newRow("min-dist with unit") << "min-dist"
                                        << "300cm" << false << 0;
    QTest::newRow("min-dist plus sign") << "min-dist"
                                        << "+300" << false << 0;
    QTest::newRow("min-dist huge") << "min-dist"
                                   << "99999999999999999999" << false << 0;
    // sensitivity takes 1 to 9; an empty value is refused too, and its message then holds an empty
    // pair of quotes.
    QTest::newRow("sensitivity 0") << "sensitivity"
                                   << "0" << false << 0;
    QTest::newRow("sensitivity 1") << "sensitivity"
                                   << "1" << true << 1;
    QTest::newRow("sensitivity 9") << "sensitivity"
                                   << "9" << true << 9;
    QTest::newRow("sensitivity 10") << "sensitivity"
                                    << "10" << false << 0;
    QTest::newRow("sensitivity empty") << "sensitivity"
                                       << "" << false << 0;
    QTest::newRow("sensor-id 0") << "sensor-id"
                                 << "0" << true << 0;
    QTest::newRow("sensor-id 15") << "sensor-id"
                                  << "15" << true << 15;
    QTest::newRow("sensor-id 16") << "sensor-id"
                                  << "16" << false << 0;
    // 26 is refused rather than accepted as its low four bits, which would be 10.
    QTest::newRow("sensor-id 26 would be masked to 10") << "sensor-id"
                                                        << "26" << false << 0;
}

void tst_CliOptions::settingRanges()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(bool, accepted);
    QFETCH(int, expected);
    CliSetting setting;
    QString error;
    // parse must return true exactly for the rows marked accepted.
    QCOMPARE(SettingSyntax::parse(name, value, &setting, &error), accepted);
    if (accepted) {
        // An accepted value must map back to the same name and the same text, so cw gives 0 and 0
        // prints as cw.
        QCOMPARE(SettingSyntax::name(setting.name), name);
        QCOMPARE(setting.value, expected);
        QCOMPARE(SettingSyntax::valueText(setting), value);
    } else {
        // A refused value must appear in double quotes in the message.
        QVERIFY2(error.contains(QLatin1Char('"') + value + QLatin1Char('"')), qPrintable(error));
    }
}

void tst_CliOptions::helpNamesEveryCommandAndExitCode()
{
    const QString help = CliOptions::helpText();
    // Each command form, option, plugin and replay syntax, setting range, output format and the
    // Ctrl-C note must appear verbatim.
    for (const char* word : { "info", "get", "set NAME VALUE", "save", "update IMAGE", "monitor", "image check FILE",
             "image make RAW OUT", "ports", "--port PORT", "PLUGIN:INTERFACE", "--bitrate N", "--address N", "--json", "--seconds S", "--format", "replay:FILE", "--speed F", "meas-en on|off",
             "min-dist CM", "tx-mode cw|fmcw", "sensitivity N", "sensor-id N", "20 to 20000", "1 to 9", "0 to 15",
             "candump", "Ctrl-C" })
        QVERIFY2(help.contains(QLatin1String(word)), word);
    // Exit codes 0 to 4 must each appear with two spaces on each side, as in a column of a table.
    for (int code = 0; code <= 4; ++code)
        QVERIFY2(help.contains(QStringLiteral("  %1  ").arg(code)), qPrintable(QString::number(code)));
}

QTEST_GUILESS_MAIN(tst_CliOptions)
#include "tst_clioptions.moc"
