/*
 * Checks how SimCommandLine::parse turns simulator arguments into a SimConfig and an Outcome of
 * Run, Error or Help, with any error or help message left in the text argument. Each test writes
 * its argument list without a program name and passes it through the local parse helper, which
 * adds one. The tests cover the defaults, every option at once, the KIND:TARGET:K[:MS] fault
 * syntax, options refused alone or together with --bus, and the help listing. Each data-driven
 * test uses the same column names in its _data function and in its QFETCH calls.
 */
#include "SimCommandLine.h"

#include <QtTest>

// Registers the fault enums so they can be QTest data columns and be read back with QFETCH in the
// faults test.
Q_DECLARE_METATYPE(SimFault::Kind)
Q_DECLARE_METATYPE(SimFault::Target)

class tst_SimCommandLine : public QObject {
    Q_OBJECT
private slots:
    void defaults();
    void everyOption();
    void faults_data();
    void faults();
    void refused_data();
    void refused();
    void help();
};

namespace {
// Takes the list by value, so the prepend leaves the caller's list untouched. The parser reads the
// first entry as the program name, so without it the first real option would be lost.
SimCommandLine::Outcome parse(QStringList arguments, SimConfig* config, QString* text)
{
    arguments.prepend("orvel-sim");
    return SimCommandLine::parse(arguments, config, text);
}
}

void tst_SimCommandLine::defaults()
{
    SimConfig config;
    // Parse must replace this value: after an empty argument list, addresses is expected to be { 0
    // }, so parse writes defaults instead of keeping what the config held.
    config.addresses = { 99 }; // overwritten
    QString text;
    QCOMPARE(parse({}, &config, &text), SimCommandLine::Outcome::Run);
    QCOMPARE(config.addresses, QVector<int> { 0 });
    QCOMPARE(config.answerMs, 2);
    QCOMPARE(config.rateHz, 20.0);
    QCOMPARE(config.eraseMs, 1500);
    QCOMPARE(config.baud, 57600);
    QCOMPARE(config.replies, SimReplyMode::Lawicel);
    // The default is -1 even though a negative --late-ms is refused, so this default cannot be
    // typed on the command line.
    QCOMPARE(config.lateMs, -1);
    QCOMPARE(config.dropFirst, 0);
    QVERIFY(!config.mute && !config.eraseNever && !config.refuseImage && !config.garbage);
    QVERIFY(config.faults.isEmpty());
    QVERIFY(config.statePath.isEmpty() && config.tracePath.isEmpty() && config.linkPath.isEmpty()
        && config.imageOutPath.isEmpty() && config.bus.isEmpty());
}

void tst_SimCommandLine::everyOption()
{
    SimConfig config;
    QString text;
    // Gives every option at once, with values unlike the defaults, so a field left untouched or
    // filled from the wrong option shows up. --erase-ms 0 and --baud 0 show that zero is accepted.
    QCOMPARE(parse({ "--link", "/tmp/l", "--address", "15", "--answer-ms", "7", "--state", "s.json", "--rate", "2.5",
                       "--erase-ms", "0", "--image-out", "i.bin", "--baud", "0", "--replies", "silent", "--seed", "42",
                       "--mute", "--late-ms", "1200", "--drop-first", "3", "--erase-never", "--refuse-image",
                       "--garbage", "--trace", "t.log" },
                 &config, &text),
        SimCommandLine::Outcome::Run);
    QCOMPARE(config.linkPath, QString("/tmp/l"));
    QCOMPARE(config.addresses, QVector<int> { 15 });
    QCOMPARE(config.answerMs, 7);
    QCOMPARE(config.statePath, QString("s.json"));
    QCOMPARE(config.rateHz, 2.5);
    QCOMPARE(config.eraseMs, 0);
    QCOMPARE(config.imageOutPath, QString("i.bin"));
    QCOMPARE(config.baud, 0);
    QCOMPARE(config.replies, SimReplyMode::Silent);
    QCOMPARE(config.seed, 42u);
    QVERIFY(config.mute && config.eraseNever && config.refuseImage && config.garbage);
    QCOMPARE(config.lateMs, 1200);
    QCOMPARE(config.dropFirst, 3);
    QCOMPARE(config.tracePath, QString("t.log"));
    // Parses into the same config again; replies now reads Cr, so a later parse overwrites the
    // earlier value.
    QCOMPARE(parse({ "--replies", "cr" }, &config, &text), SimCommandLine::Outcome::Run);
    QCOMPARE(config.replies, SimReplyMode::Cr);
    // The whole PLUGIN:INTERFACE string is stored as given, including the colons inside the URL.
    QCOMPARE(parse({ "--bus", "virtualcan:tcp://127.0.0.1:35470/can0", "--fault", "lose-answer:data:2", "--trace",
                       "t.log" },
                 &config, &text),
        SimCommandLine::Outcome::Run);
    QCOMPARE(config.bus, QString("virtualcan:tcp://127.0.0.1:35470/can0"));
    QCOMPARE(config.faults.size(), 1);
    // Addresses may come as a comma list and are kept in the given order; refused_data covers
    // duplicates, empty places and 16.
    QCOMPARE(parse({ "--address", "1,4,9" }, &config, &text), SimCommandLine::Outcome::Run);
    QCOMPARE(config.addresses, (QVector<int> { 1, 4, 9 }));
}

void tst_SimCommandLine::faults_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<SimFault::Kind>("kind");
    QTest::addColumn<SimFault::Target>("target");
    QTest::addColumn<int>("k");
    QTest::addColumn<int>("ms");
    // Only late and silent take a trailing MS; the other kinds stop at K, and their ms is expected
    // to be 0.
    QTest::newRow("late") << "late:data:30:1100" << SimFault::Kind::Late << SimFault::Target::Data << 30 << 1100;
    QTest::newRow("lose-answer") << "lose-answer:header:2" << SimFault::Kind::LoseAnswer << SimFault::Target::Header
                                 << 2 << 0;
    QTest::newRow("lose-request") << "lose-request:start:1" << SimFault::Kind::LoseRequest << SimFault::Target::Start
                                  << 1 << 0;
    QTest::newRow("garbage-burst") << "garbage-burst:request:7" << SimFault::Kind::GarbageBurst
                                   << SimFault::Target::Request << 7 << 0;
    QTest::newRow("silent") << "silent:request:12:4500" << SimFault::Kind::Silent << SimFault::Target::Request << 12
                            << 4500;
}

void tst_SimCommandLine::faults()
{
    QFETCH(QString, text);
    QFETCH(SimFault::Kind, kind);
    QFETCH(SimFault::Target, target);
    QFETCH(int, k);
    QFETCH(int, ms);
    SimConfig config;
    QString error;
    // A first fault is placed ahead of the one under test, so the tested one must land at index 1:
    // faults are appended in command-line order. text() must then give back the exact argument,
    // e.g. "late:data:30:1100".
    QCOMPARE(parse({ "--fault", "late:header:1:5", "--fault", text }, &config, &error), SimCommandLine::Outcome::Run);
    QCOMPARE(config.faults.size(), 2);
    const SimFault& fault = config.faults.at(1);
    QCOMPARE(fault.kind, kind);
    QCOMPARE(fault.target, target);
    QCOMPARE(fault.k, k);
    QCOMPARE(fault.ms, ms);
    QCOMPARE(fault.text(), text);
}

void tst_SimCommandLine::refused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("mentioned");
    // Addresses run from 0 to 15: everyOption accepts 15, while 16 and -1 are refused here.
    QTest::newRow("address 16") << QStringList { "--address", "16" } << "--address";
    QTest::newRow("negative address") << QStringList { "--address", "-1" } << "--address";
    QTest::newRow("address not a number") << QStringList { "--address", "five" } << "five";
    // A list must not name an address twice: "1,4,1" is refused although each entry is in range.
    QTest::newRow("address twice in a list") << QStringList { "--address", "1,4,1" } << "each once";
    QTest::newRow("empty place in a list") << QStringList { "--address", "1,,4" } << "1,,4";
    QTest::newRow("address 16 in a list") << QStringList { "--address", "3,16" } << "3,16";
    QTest::newRow("negative rate") << QStringList { "--rate", "-1" } << "--rate";
    QTest::newRow("rate not a number") << QStringList { "--rate", "fast" } << "--rate";
    QTest::newRow("unknown reply mode") << QStringList { "--replies", "chatty" } << "chatty";
    QTest::newRow("negative baud") << QStringList { "--baud", "-9600" } << "--baud";
    QTest::newRow("negative late") << QStringList { "--late-ms", "-5" } << "--late-ms";
    QTest::newRow("negative drop") << QStringList { "--drop-first", "-1" } << "--drop-first";
    QTest::newRow("unknown fault") << QStringList { "--fault", "slow:data:3" } << "late, lose-answer, lose-request";
    // The message quotes the expected form for each kind. Late needs MS, so "late:data:3" is
    // refused, and lose-answer takes no MS, so an extra field is refused too.
    QTest::newRow("fault without its MS") << QStringList { "--fault", "late:data:3" } << "late:TARGET:K:MS";
    QTest::newRow("fault with a stray MS")
        << QStringList { "--fault", "lose-answer:data:3:100" } << "write lose-answer:TARGET:K";
    QTest::newRow("unknown fault target")
        << QStringList { "--fault", "late:chunk:3:10" } << "header, data, start, request";
    // K is a one-based count, so 0 is refused while faults_data accepts 1.
    QTest::newRow("fault at request 0") << QStringList { "--fault", "lose-request:data:0" } << "K counts from 1";
    QTest::newRow("fault K not a number") << QStringList { "--fault", "lose-request:data:x" } << "not \"x\"";
    QTest::newRow("negative fault MS") << QStringList { "--fault", "silent:request:3:-1" } << "not \"-1\"";
    // With several faults, the message quotes the bad one, here the second, a bare "late".
    QTest::newRow("second fault wrong") << QStringList { "--fault", "late:data:3:5", "--fault", "late" }
                                        << "--fault \"late\"";
    QTest::newRow("bus without a plugin") << QStringList { "--bus", "can0" } << "--bus wants PLUGIN:INTERFACE";
    // These rows pair --bus with options about the adapter's serial line: baud, reply mode, link,
    // line noise and the garbage-burst fault. Each pair is refused in either order, even --baud 0,
    // which is valid without --bus.
    QTest::newRow("bus and a serial line's baud") << QStringList { "--bus", "virtualcan:can0", "--baud", "0" }
                                                  << "--baud is about the adapter's serial line";
    QTest::newRow("bus and adapter replies")
        << QStringList { "--replies", "cr", "--bus", "virtualcan:can0" } << "--replies is about";
    QTest::newRow("bus and a port link") << QStringList { "--bus", "virtualcan:can0", "--link", "/tmp/x" }
                                         << "--link is about";
    QTest::newRow("bus and line noise") << QStringList { "--bus", "virtualcan:can0", "--garbage" } << "--garbage is";
    QTest::newRow("bus and a garbage burst")
        << QStringList { "--bus", "virtualcan:can0", "--fault", "garbage-burst:data:3" }
        << "--fault garbage-burst:data:3 puts noise on the adapter's serial line";
    QTest::newRow("unknown option") << QStringList { "--frobnicate" } << "frobnicate";
    // Qt's parser offers it, but only its process() answers it: the simulator would start instead.
    QTest::newRow("help-all") << QStringList { "--help-all" } << "help-all";
    QTest::newRow("missing value") << QStringList { "--trace" } << "trace";
    QTest::newRow("stray argument") << QStringList { "extra" } << "extra";
}

// Each row must give Outcome::Error and a message containing the row's fragment; on failure the
// actual message is printed.
void tst_SimCommandLine::refused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, mentioned);
    SimConfig config;
    QString text;
    QCOMPARE(parse(arguments, &config, &text), SimCommandLine::Outcome::Error);
    QVERIFY2(text.contains(mentioned), qPrintable(text));
}

// --help must give Outcome::Help rather than Run, and the text must name every option as well as
// the fault kinds lose-answer and silent.
void tst_SimCommandLine::help()
{
    SimConfig config;
    QString text;
    QCOMPARE(parse({ "--help" }, &config, &text), SimCommandLine::Outcome::Help);
    for (const char* option : { "--version", "--link", "--address", "--answer-ms", "--state", "--rate", "--erase-ms",
             "--image-out", "--baud", "--replies", "--seed", "--mute", "--late-ms", "--drop-first", "--erase-never",
             "--refuse-image",
             "--garbage", "--fault", "lose-answer", "silent", "--trace", "--bus" })
        QVERIFY2(text.contains(option), option);
}

QTEST_GUILESS_MAIN(tst_SimCommandLine)
#include "tst_simcommandline.moc"
