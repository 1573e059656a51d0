// A smoke test on a real SocketCAN interface: a vcan interface of the test's own, where the system
// lets one be made (root, the vcan module); skipped with the reason elsewhere.
#include "LogEntryRecorder.h"
#include "SensorClient.h"
#include "SensorRequests.h"
#include "SimProcess.h"
#include "SystemClock.h"

#include <QStandardPaths>
#include <QtTest>

namespace {
// ok is true only when the process finished within the time limit, exited normally and returned 0.
// output is stdout and stderr merged and trimmed, or QProcess's error string when the process did
// not finish.
struct Command {
    bool ok = false;
    QString output;
};

Command run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // Waits at most 10 s; a program that is missing or hangs gives ok false, with the error string
    // as output.
    const bool finished = process.waitForFinished(10000);
    return { finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
        finished ? QString::fromLocal8Bit(process.readAll()).trimmed() : process.errorString() };
}
}

// initTestCase makes a vcan interface named after this process id, so parallel runs do not
// collide; cleanupTestCase deletes it only if this run made it.
class tst_SocketCan : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void sensorOnTheInterface();
    void canUtilsSeeTheSameFrames();
    void interfaceGoingDownIsALoss();

private:
    QString busName() const { return QStringLiteral("socketcan:") + interface_; }
    bool connectCore(SensorClient* core);

    QString interface_;
    bool created_ = false;
};

void tst_SocketCan::initTestCase()
{
    interface_ = QStringLiteral("orvel%1").arg(QCoreApplication::applicationPid());
    const Command add = run(QStringLiteral("ip"), { "link", "add", "dev", interface_, "type", "vcan" });
    // QSKIP in initTestCase skips every test of the class, and the command's own output is passed
    // on as the reason.
    if (!add.ok)
        QSKIP(qPrintable(QStringLiteral("no vcan interface can be made here (root and the vcan module are needed): "
                                        "ip link add dev %1 type vcan: %2")
                             .arg(interface_, add.output)));
    // This is set only after the add succeeded, so cleanup never deletes an interface that another
    // process made.
    created_ = true;
    const Command up = run(QStringLiteral("ip"), { "link", "set", "up", interface_ });
    // The interface must also be up before any socket can send on it.
    QVERIFY2(up.ok, qPrintable(up.output));
}

void tst_SocketCan::cleanupTestCase()
{
    if (created_)
        run(QStringLiteral("ip"), { "link", "delete", "dev", interface_ });
}

// The connection's context is a local QObject, so it is removed when connectCore returns. The
// result therefore counts only a connectedChanged that is emitted before connectToPort returns,
// and the last value emitted wins.
bool tst_SocketCan::connectCore(SensorClient* core)
{
    bool connected = false;
    QObject scope;
    connect(core, &SensorClient::connectedChanged, &scope, [&connected](bool on) { connected = on; });
    core->connectToPort(busName(), 57600);
    return connected;
}

void tst_SocketCan::sensorOnTheInterface()
{
    SimProcess sim;
    // start returns the bus name once the simulator is running on it; the test compares it so that
    // a start failure shows what came back.
    QCOMPARE(sim.start({ "--bus", busName(), "--rate", "20" }), busName());
    SensorClient core(SystemClock::instance());
    core.init();
    QStringList warnings;
    connect(&core, &SensorClient::logWarning, this, [&warnings](const QString& text) { warnings << text; });
    int heights = 0;
    connect(&core, &SensorClient::selectedTargetReceived, this, [&heights] { ++heights; });
    QList<RequestResult> results;
    connect(&core, &SensorClient::requestEnded, this, [&results](const RequestResult& r) { results << r; });
    // The 57600 that connectCore passes does not set anything on a SocketCAN bus, which is why a
    // warning with the ip command follows.
    QVERIFY(connectCore(&core));
    // The interface's bitrate is the system's: the link says so instead of setting it.
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.first().contains(QStringLiteral("ip link set %1 up type can bitrate 1000000").arg(interface_)),
        qPrintable(warnings.first()));
    core.request(SensorRequests::readTxMode(0));
    QTRY_COMPARE(results.size(), 1);
    QVERIFY(results.first().acknowledged());
    // The simulator sends unprompted at the rate given to it, so more than three
    // selectedTargetReceived emissions show that frames keep arriving.
    QTRY_VERIFY(heights > 3);
    QVERIFY(sim.stop());
}

void tst_SocketCan::canUtilsSeeTheSameFrames()
{
    // findExecutable searches PATH; an empty result means the tool is not installed.
    const QString candump = QStandardPaths::findExecutable(QStringLiteral("candump"));
    const QString cansend = QStandardPaths::findExecutable(QStringLiteral("cansend"));
    if (candump.isEmpty() || cansend.isEmpty())
        QSKIP("can-utils (candump, cansend) are not installed");
    SimProcess sim;
    QCOMPARE(sim.start({ "--bus", busName(), "--rate", "0" }), busName());
    QProcess dump;
    // With -L candump prints each frame as a timestamp, the interface name and id#data, which the
    // substring checks below rely on.
    dump.start(candump, { "-L", interface_ });
    QVERIFY(dump.waitForStarted());
    QTest::qWait(200); // candump has bound its socket
    // A frame from can-utils reaches the simulated sensor, which answers on the bus.
    const Command sent = run(cansend, { interface_, QStringLiteral("200#05000000000000") });
    QVERIFY2(sent.ok, qPrintable(sent.output));
    QByteArray seen;
    // Output is accumulated across retries for up to 5 s, until the simulator's answer appears.
    QTRY_VERIFY_WITH_TIMEOUT((seen += dump.readAllStandardOutput()).contains(" 400#85"), 5000);
    // The frame cansend put on the bus must appear in the dump with the interface name in front of
    // it.
    QVERIFY2(seen.contains(QByteArray(" ") + interface_.toLatin1() + " 200#05000000000000"), seen.constData());
    // candump runs until it is killed; waiting afterwards reaps the process before the QProcess
    // object is destroyed.
    dump.kill();
    dump.waitForFinished();
    QVERIFY(sim.stop());
}

void tst_SocketCan::interfaceGoingDownIsALoss()
{
    SimProcess sim;
    QCOMPARE(sim.start({ "--bus", busName(), "--rate", "0" }), busName());
    SensorClient core(SystemClock::instance());
    core.init();
    LogEntryRecorder log(&core);
    QStringList errors;
    connect(&core, &SensorClient::logError, this, [&errors](const QString& text) { errors << text; });
    QVERIFY(connectCore(&core));
    // Taking the interface down under a connected client must be reported as a lost connection.
    const Command down = run(QStringLiteral("ip"), { "link", "set", "down", interface_ });
    QVERIFY2(down.ok, qPrintable(down.output));
    // The loss is detected asynchronously, so the check polls until the client reports it is
    // disconnected.
    QTRY_VERIFY(!core.isConnected());
    // The recorder holds the client's log lines; the loss message names the bus, here "socketcan:"
    // followed by the interface.
    QVERIFY(log.lines().contains(QStringLiteral("{Связь с портом %1 потеряна}").arg(busName())));
    QVERIFY(errors.contains(QStringLiteral("the network interface %1 went down or away").arg(interface_)));

    // The simulator lost its interface as well, and comes back with it.
    const Command up = run(QStringLiteral("ip"), { "link", "set", "up", interface_ });
    QVERIFY2(up.ok, qPrintable(up.output));
    // The simulator lost its bus as well, so it is started again once the interface is back up.
    QCOMPARE(sim.start({ "--bus", busName(), "--rate", "0" }), busName());
    // The same client object must be able to connect again after a loss.
    QVERIFY(connectCore(&core));
    QList<RequestResult> results;
    connect(&core, &SensorClient::requestEnded, this, [&results](const RequestResult& r) { results << r; });
    core.request(SensorRequests::readTxMode(0));
    QTRY_COMPARE(results.size(), 1);
    QVERIFY(results.first().acknowledged());
}

QTEST_GUILESS_MAIN(tst_SocketCan)
#include "tst_socketcan.moc"
