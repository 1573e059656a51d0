#include "SimCommandLine.h"

#include <QtTest>

class tst_SimCommandLine : public QObject {
    Q_OBJECT
private slots:
    void defaults();
    void everyOption();
    void refused_data();
    void refused();
    void help();
};

namespace {
SimCommandLine::Outcome parse(QStringList arguments, SimConfig* config, QString* text)
{
    arguments.prepend("orvel-sim");
    return SimCommandLine::parse(arguments, config, text);
}
}

void tst_SimCommandLine::defaults()
{
    SimConfig config;
    config.address = 99; // overwritten
    QString text;
    QCOMPARE(parse({}, &config, &text), SimCommandLine::Outcome::Run);
    QCOMPARE(config.address, 0);
    QCOMPARE(config.answerMs, 2);
    QCOMPARE(config.rateHz, 20.0);
    QCOMPARE(config.eraseMs, 1500);
    QCOMPARE(config.baud, 57600);
    QCOMPARE(config.replies, SimReplyMode::Lawicel);
    QCOMPARE(config.lateMs, -1);
    QCOMPARE(config.dropFirst, 0);
    QVERIFY(!config.mute && !config.eraseNever && !config.garbage);
    QVERIFY(config.statePath.isEmpty() && config.tracePath.isEmpty() && config.linkPath.isEmpty()
        && config.imageOutPath.isEmpty());
}

void tst_SimCommandLine::everyOption()
{
    SimConfig config;
    QString text;
    QCOMPARE(parse({ "--link", "/tmp/l", "--address", "15", "--answer-ms", "7", "--state", "s.json", "--rate", "2.5",
                       "--erase-ms", "0", "--image-out", "i.bin", "--baud", "0", "--replies", "silent", "--seed", "42",
                       "--mute", "--late-ms", "1200", "--drop-first", "3", "--erase-never", "--garbage", "--trace",
                       "t.log" },
                 &config, &text),
        SimCommandLine::Outcome::Run);
    QCOMPARE(config.linkPath, QString("/tmp/l"));
    QCOMPARE(config.address, 15);
    QCOMPARE(config.answerMs, 7);
    QCOMPARE(config.statePath, QString("s.json"));
    QCOMPARE(config.rateHz, 2.5);
    QCOMPARE(config.eraseMs, 0);
    QCOMPARE(config.imageOutPath, QString("i.bin"));
    QCOMPARE(config.baud, 0);
    QCOMPARE(config.replies, SimReplyMode::Silent);
    QCOMPARE(config.seed, 42u);
    QVERIFY(config.mute && config.eraseNever && config.garbage);
    QCOMPARE(config.lateMs, 1200);
    QCOMPARE(config.dropFirst, 3);
    QCOMPARE(config.tracePath, QString("t.log"));
    QCOMPARE(parse({ "--replies", "cr" }, &config, &text), SimCommandLine::Outcome::Run);
    QCOMPARE(config.replies, SimReplyMode::Cr);
}

void tst_SimCommandLine::refused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("mentioned");
    QTest::newRow("address 16") << QStringList { "--address", "16" } << "--address";
    QTest::newRow("negative address") << QStringList { "--address", "-1" } << "--address";
    QTest::newRow("address not a number") << QStringList { "--address", "five" } << "five";
    QTest::newRow("negative rate") << QStringList { "--rate", "-1" } << "--rate";
    QTest::newRow("rate not a number") << QStringList { "--rate", "fast" } << "--rate";
    QTest::newRow("unknown reply mode") << QStringList { "--replies", "chatty" } << "chatty";
    QTest::newRow("negative baud") << QStringList { "--baud", "-9600" } << "--baud";
    QTest::newRow("negative late") << QStringList { "--late-ms", "-5" } << "--late-ms";
    QTest::newRow("negative drop") << QStringList { "--drop-first", "-1" } << "--drop-first";
    QTest::newRow("unknown option") << QStringList { "--frobnicate" } << "frobnicate";
    QTest::newRow("missing value") << QStringList { "--trace" } << "trace";
    QTest::newRow("stray argument") << QStringList { "extra" } << "extra";
}

void tst_SimCommandLine::refused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, mentioned);
    SimConfig config;
    QString text;
    QCOMPARE(parse(arguments, &config, &text), SimCommandLine::Outcome::Error);
    QVERIFY2(text.contains(mentioned), qPrintable(text));
}

void tst_SimCommandLine::help()
{
    SimConfig config;
    QString text;
    QCOMPARE(parse({ "--help" }, &config, &text), SimCommandLine::Outcome::Help);
    for (const char* option :
        { "--link", "--address", "--answer-ms", "--state", "--rate", "--erase-ms", "--image-out", "--baud", "--replies",
            "--seed", "--mute", "--late-ms", "--drop-first", "--erase-never", "--garbage", "--trace" })
        QVERIFY2(text.contains(option), option);
}

QTEST_GUILESS_MAIN(tst_SimCommandLine)
#include "tst_simcommandline.moc"
