/*
 * Checks that SimulatorRegistry::runningPorts lists live simulators and skips anything else. Real
 * simulator processes are started and stopped with SimProcess, and other entries are written by
 * hand into SimulatorRegistry::directory(). Each entry is a JSON file named after a process id,
 * holding a port and a start time. Live simulators must be listed in start order and dropped once
 * stopped. Entries whose process has ended, whose pid is not a simulator, whose port path is gone,
 * or which cannot be parsed must be left out. Handwritten entries are deleted right after
 * runningPorts is read.
 */
#include "PortClient.h"
#include "SimProcess.h"
#include "SimulatorRegistry.h"
#include "SlcanCodec.h"
#include "VirtualCanBus.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <QtTest>

#include <sys/wait.h>
#include <unistd.h>

class tst_SimulatorRegistry : public QObject {
    Q_OBJECT
private slots:
    void listedWhileRunning();
    void severalInStartOrder();
    void busSimulatorListedByItsBus();
    void staleEntriesIgnored_data();
    void staleEntriesIgnored();
    void unreadableEntriesIgnored();
};

namespace {
const QStringList kQuiet { "--baud", "0", "--rate", "0" };

// Forks a child that exits at once and reaps it, so the returned id names a process that has
// already ended.
qint64 deadPid()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// The path of the registry entry that a process with this id would own.
QString entryFor(qint64 pid)
{
    return SimulatorRegistry::directory() + QStringLiteral("/%1.json").arg(pid);
}

void writeEntry(const QString& path, const QByteArray& content)
{
    QDir().mkpath(SimulatorRegistry::directory());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}
}

void tst_SimulatorRegistry::listedWhileRunning()
{
    SimProcess sim;
    // start returns the simulator's port name, and an empty string on failure.
    const QString port = sim.start(kQuiet);
    QVERIFY(!port.isEmpty());
    QVERIFY2(SimulatorRegistry::runningPorts().contains(port), qPrintable(SimulatorRegistry::directory()));
    QVERIFY(QFile::exists(entryFor(sim.pid())));
    const qint64 pid = sim.pid();
    QVERIFY(sim.stop());
    QVERIFY(!SimulatorRegistry::runningPorts().contains(port));
    QVERIFY(!QFile::exists(entryFor(pid)));
}

void tst_SimulatorRegistry::severalInStartOrder()
{
    SimProcess first;
    SimProcess second;
    const QString firstPort = first.start(kQuiet);
    // The test expects the first simulator to be listed before the second, so the two start times
    // must differ.
    QTest::qWait(20); // distinct start times
    const QString secondPort = second.start(kQuiet);
    const QStringList ports = SimulatorRegistry::runningPorts();
    QVERIFY(ports.indexOf(firstPort) >= 0);
    QVERIFY(ports.indexOf(firstPort) < ports.indexOf(secondPort));
    // What the registry offers is a working port.
    PortClient client(ports.at(ports.indexOf(secondPort)));
    // Sends the SLCAN commands C, S8 and O, then a frame to id 0x200, and waits for the
    // simulator's reply frame on id 0x400. This proves the listed port answers.
    client.write("C\rS8\rO\r" + SlcanCodec::buildFrame(0x200, 7, QByteArray::fromHex("02000000000000")));
    QVERIFY(client.readUntil("t400482010200\r").endsWith("t400482010200\r"));
}

void tst_SimulatorRegistry::busSimulatorListedByItsBus()
{
    SimProcess sim;
    const QString bus = VirtualCanBus::freshName();
    // With --bus, the port a simulator registers is the bus name itself, so start must return it.
    QCOMPARE(sim.start({ "--bus", bus, "--rate", "0" }), bus);
    QVERIFY(SimulatorRegistry::runningPorts().contains(bus));
    QVERIFY(sim.stop());
    QVERIFY(!SimulatorRegistry::runningPorts().contains(bus));
}

void tst_SimulatorRegistry::staleEntriesIgnored_data()
{
    QTest::addColumn<qint64>("pid");
    QTest::addColumn<bool>("portExists");
    QTest::newRow("process gone") << deadPid() << true;
    // The test's own process is alive but is not a simulator, so an entry under its pid must still
    // be skipped.
    QTest::newRow("pid now of another program") << qint64(::getpid()) << true;
    // The same live pid, but with a port path that does not exist.
    QTest::newRow("port gone") << qint64(::getpid()) << false;
}

void tst_SimulatorRegistry::staleEntriesIgnored()
{
    QFETCH(qint64, pid);
    QFETCH(bool, portExists);
    QTemporaryFile port;
    QVERIFY(port.open());
    // The temporary file gives a path that exists; appending .gone gives one that does not.
    const QString portPath = portExists ? port.fileName() : port.fileName() + ".gone";
    const QString entry = entryFor(pid);
    writeEntry(entry, QStringLiteral(R"({"port":"%1","started":1})").arg(portPath).toUtf8());
    const QStringList ports = SimulatorRegistry::runningPorts();
    // The entry is removed before the check, so a failing QVERIFY does not leave it behind for
    // later tests.
    QFile::remove(entry);
    QVERIFY(!ports.contains(portPath));
}

void tst_SimulatorRegistry::unreadableEntriesIgnored()
{
    SimProcess sim;
    const QString port = sim.start(kQuiet);
    // An entry whose name is not a pid and an unparsable entry of an ended process must both be
    // skipped without hiding the live simulator.
    const QString junk = SimulatorRegistry::directory() + "/not-a-pid.json";
    const QString broken = entryFor(deadPid());
    writeEntry(junk, "{}");
    writeEntry(broken, "{ not json");
    const QStringList ports = SimulatorRegistry::runningPorts();
    QFile::remove(junk);
    QFile::remove(broken);
    QVERIFY(ports.contains(port));
}

QTEST_GUILESS_MAIN(tst_SimulatorRegistry)
#include "tst_simulatorregistry.moc"
