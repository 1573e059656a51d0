// orvelctl writes the client's log lines in the window's language, chosen by the same rule: --lang,
// else the system's locale where the tool has its language, a C or POSIX locale keeping Russian.
#include "CtlProcess.h"
#include "SimProcess.h"

#include <QtTest>

// One simulator serves every row. It is started once in initTestCase with --baud 0, and each row
// runs info against it under a different environment.
class tst_OrvelctlLanguage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void logLanguage_data();
    void logLanguage();

private:
    SimProcess sim;
    QString port;
};

void tst_OrvelctlLanguage::initTestCase()
{
    // start returns an empty port when the simulator did not come up.
    port = sim.start({ "--rate", "0", "--baud", "0" });
    QVERIFY2(!port.isEmpty(), qPrintable(sim.stderrText()));
}

void tst_OrvelctlLanguage::logLanguage_data()
{
    QTest::addColumn<QStringList>("environment"); // NAME=VALUE, over no locale at all
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("english");

    // The english column says which language both checked log lines must be in.
    QTest::newRow("no locale") << QStringList() << QStringList() << false;
    QTest::newRow("LANG=en_US") << QStringList { "LANG=en_US.UTF-8" } << QStringList() << true;
    QTest::newRow("LC_ALL=en_GB over LANG=ru_RU")
        << QStringList { "LANG=ru_RU.UTF-8", "LC_ALL=en_GB.UTF-8" } << QStringList() << true;
    QTest::newRow("LC_ALL=C over LANG=en_US")
        << QStringList { "LANG=en_US.UTF-8", "LC_ALL=C" } << QStringList() << false;
    QTest::newRow("C.UTF-8 with LANGUAGE=en")
        << QStringList { "LANG=C.UTF-8", "LANGUAGE=en" } << QStringList() << false;
    QTest::newRow("de_DE: no translation") << QStringList { "LANG=de_DE.UTF-8" } << QStringList() << false;
    QTest::newRow("de_DE with LANGUAGE=de:en")
        << QStringList { "LANG=de_DE.UTF-8", "LANGUAGE=de:en" } << QStringList() << true;
    QTest::newRow("--lang ru over en_US")
        << QStringList { "LANG=en_US.UTF-8" } << QStringList { "--lang", "ru" } << false;
    QTest::newRow("--lang en over C") << QStringList { "LC_ALL=C" } << QStringList { "--lang", "en" } << true;
}

void tst_OrvelctlLanguage::logLanguage()
{
    QFETCH(QStringList, environment);
    QFETCH(QStringList, options);
    QFETCH(bool, english);

    // The four locale variables are removed first, so each row starts from none. Each NAME=VALUE
    // is then split at its first '=', so "LANG=en_US.UTF-8" sets LANG to en_US.UTF-8.
    QProcessEnvironment env = ctlEnvironment();
    for (const char* name : { "LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE" })
        env.remove(QLatin1String(name));
    for (const QString& assignment : environment)
        env.insert(assignment.section('=', 0, 0), assignment.section('=', 1));
    // A QProcess is built here rather than through ctl, so that the edited environment can be set
    // before the start.
    QProcess process;
    process.setProgram(QStringLiteral(ORVELCTL_PATH));
    process.setArguments(QStringList { "--port", port } + options + QStringList { "info" });
    process.setProcessEnvironment(env);
    process.start();
    const CtlRun run = finish(&process, 30000);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // Both the firmware-version line and the connect line must appear in the same language.
    const QString expected
        = english ? QStringLiteral("Reading the firmware version... OK") : QStringLiteral("Чтение версии ПО... ОК");
    QVERIFY2(run.err.contains(expected), qPrintable(run.err));
    QVERIFY2(run.err.contains(english ? "Connecting-Tavik...OK" : "Подключение-Tavik...OK"), qPrintable(run.err));
}

QTEST_GUILESS_MAIN(tst_OrvelctlLanguage)
#include "tst_orvelctl_language.moc"
