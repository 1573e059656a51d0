// orvelctl on a CAN bus: the program against orvel-sim on Qt's virtual CAN bus, every command
// through --port PLUGIN:INTERFACE, each test on a bus (a TCP port) of its own.
#include "CtlProcess.h"
#include "ExitCode.h"
#include "FirmwareImage.h"
#include "OrvelProtocol.h"
#include "SimProcess.h"
#include "SimTrace.h"
#include "VirtualCanBus.h"

#include <QJsonArray>
#include <QtTest>

using namespace OrvelProtocol;

// Each test here gets a new temporary directory and a new bus name from init(), so no test reads
// another's trace, state file or image. The one simulator, sim_, is started through startSim and
// is always traced into trace.log in that directory.
class tst_OrvelctlCan : public QObject {
    Q_OBJECT

private slots:
    void init();

    void everySettingReadWrittenAndSaved();
    void updateOf64KiBLeavesTheExactImage();
    void monitorShowsTheBusFrames();
    void lostBusIsNamed_data();
    void lostBusIsNamed();
    void busThatCannotBeOpened_data();
    void busThatCannotBeOpened();
    void portsListBusesAndTheirSimulators();

private:
    // Starts orvel-sim on a bus of its own with a trace; the bus's name, empty when it did not start.
    QString startSim(QStringList arguments);
    QString path(const QString& name) const { return dir_->filePath(name); }
    QString makeImage(const QByteArray& body);

    QScopedPointer<QTemporaryDir> dir_;
    SimProcess sim_;
    QString bus_;
};

// sim_.stop() runs before dir_ is replaced, so a simulator left from the previous test is stopped
// while the directory it traced into still exists; each test then starts on a bus name that no
// earlier test used.
void tst_OrvelctlCan::init()
{
    sim_.stop();
    dir_.reset(new QTemporaryDir);
    QVERIFY(dir_->isValid());
    bus_ = VirtualCanBus::freshName();
}

// The caller compares the returned name with bus_, so an empty or different name fails there, and
// this warning adds the simulator's stderr to say why.
QString tst_OrvelctlCan::startSim(QStringList arguments)
{
    // The options are appended after the caller's, so every simulator in this file runs on bus_
    // and traces to the same trace.log.
    arguments << QStringLiteral("--bus") << bus_ << QStringLiteral("--trace") << path(QStringLiteral("trace.log"));
    const QString bus = sim_.start(arguments);
    if (bus != bus_)
        qWarning("orvel-sim did not start on %s: %s", qPrintable(bus_), qPrintable(sim_.stderrText()));
    return bus;
}

// Every call writes the same fw.bin, so a second call replaces the first image. An empty path
// comes back when the file cannot be opened or written.
QString tst_OrvelctlCan::makeImage(const QByteArray& body)
{
    QFile file(path(QStringLiteral("fw.bin")));
    if (!file.open(QIODevice::WriteOnly) || file.write(FirmwareImage::withChecksum(body)) < 0)
        return QString();
    return file.fileName();
}

void tst_OrvelctlCan::everySettingReadWrittenAndSaved()
{
    // The same state.json is given again after the restart below, so the second simulator starts
    // from what the save left there.
    QCOMPARE(startSim({ "--rate", "0", "--state", path("state.json") }), bus_);
    // A bitrate is taken, and a virtual bus has none to set.
    const CtlRun info = ctl({ "--port", bus_, "--bitrate", "500000", "info" });
    QVERIFY2(info.exitCode == ExitCode::kSuccess, qPrintable(failure(info)));
    QCOMPARE(info.outLines(), QStringList({ "firmware     Orvel-1M_1.2.0", "diagnostic   ok" }));
    // MultilineOption lets ^ and $ match the one timestamped connect line (HH:MM:SS.mmm) among the
    // other lines on stderr.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d: Подключение-Tavik\\.\\.\\.OK$"),
        QRegularExpression::MultilineOption)
                .match(info.err)
                .hasMatch());

    // One set command carries all five name/value pairs. Setting sensor-id to 3 is why save and
    // the later get pass --address 3.
    const CtlRun set = ctl({ "--port", bus_, "set", "meas-en", "off", "min-dist", "20000", "tx-mode", "cw",
        "sensitivity", "1", "sensor-id", "3" });
    QVERIFY2(set.exitCode == ExitCode::kSuccess, qPrintable(failure(set)));
    const CtlRun save = ctl({ "--port", bus_, "--address", "3", "save" });
    QVERIFY2(save.exitCode == ExitCode::kSuccess, qPrintable(failure(save)));
    // The simulator must stop before its trace is read and before the second start on the same
    // bus_ and state file.
    QVERIFY(sim_.stop());
    QVector<int> writes;
    // Each request is packed as its id shifted left 8 bits, ORed with its first data byte; for
    // example, id 0x200 with first byte 0x83 gives 0x20083. mid(2) then skips the two packed
    // values from info.
    for (const SimTraceFrame& request : SimTrace::fromTool(readTrace(path("trace.log"))))
        writes << (request.id << 8 | quint8(request.data.at(0)));
    // Info's two reads, the five writes in the order given, the save at the new address.
    QCOMPARE(writes.mid(2), QVector<int>({ 0x20083, 0x20084, 0x20085, 0x20086, 0x20081, 0x230FF }));

    // A fresh simulator reads state.json, so these values can only come from the save.
    QCOMPARE(startSim({ "--rate", "0", "--state", path("state.json") }), bus_);
    const CtlRun get = ctl({ "--port", bus_, "--address", "3", "get", "--json" });
    QVERIFY2(get.exitCode == ExitCode::kSuccess, qPrintable(failure(get)));
    const QJsonObject json = get.json();
    QCOMPARE(json.value("ok"), QJsonValue(true));
    // The JSON keys use underscores where the set names use hyphens: meas-en is read back as
    // meas_en, and min-dist as min_dist_cm.
    QCOMPARE(json.value("meas_en"), QJsonValue(false));
    QCOMPARE(json.value("min_dist_cm").toInt(), 20000);
    QCOMPARE(json.value("tx_mode").toString(), QStringLiteral("cw"));
    QCOMPARE(json.value("sensitivity").toInt(), 1);
    QCOMPARE(json.value("firmware").toString(), QStringLiteral("Orvel-1M_1.2.0"));
}

// The update gets a 120000 ms limit. --image-out makes the simulator write the image it received,
// which is then compared with the file that was sent.
void tst_OrvelctlCan::updateOf64KiBLeavesTheExactImage()
{
    const QString image = makeImage(randomBody(64 * 1024 - 8));
    // A body of 65528 bytes must become a file of exactly 65536, so withChecksum adds 8 bytes
    // here.
    QCOMPARE(readFile(image).size(), 64 * 1024);
    QCOMPARE(startSim({ "--rate", "5", "--answer-ms", "0", "--erase-ms", "300", "--image-out", path("flashed.bin") }),
        bus_);
    const CtlRun run = ctl({ "--port", bus_, "update", image, "--json" }, 120000);
    QVERIFY2(run.exitCode == ExitCode::kSuccess, qPrintable(failure(run)));
    QCOMPARE(run.json().value("ok"), QJsonValue(true));
    QVERIFY(sim_.stop());
    // The comparison covers every byte, checksum included.
    QCOMPARE(readFile(path("flashed.bin")), readFile(image));
}

void tst_OrvelctlCan::monitorShowsTheBusFrames()
{
    // At --rate 20 the sensor sends telemetry without being asked, and one second of monitor must
    // print more than 20 frames.
    QCOMPARE(startSim({ "--rate", "20" }), bus_);
    const CtlRun run = ctl({ "--port", bus_, "monitor", "--format", "candump", "--seconds", "1" });
    QVERIFY2(run.exitCode == ExitCode::kSuccess, qPrintable(failure(run)));
    QVERIFY(sim_.stop());
    QVector<SimTraceFrame> printed;
    // Lines that parseLine rejects are dropped, so only frame lines are compared.
    for (const QByteArray& line : run.out.split('\n')) {
        SimTraceFrame frame;
        if (SimTrace::parseLine(line, &frame))
            printed << frame;
    }
    QVERIFY2(printed.size() > 20, qPrintable(failure(run)));
    // What the sensor put on the bus, in order, from the frame the tool saw first. Telemetry repeats
    // itself (a cycle with the same objects), so the printed frames are looked for as a whole run.
    const auto sent = SimTrace::fromTool(readTrace(path("trace.log")), false);
    // This is true when the printed frames equal sent[at], sent[at+1] and so on, id and data
    // alike. It is false when too few sent frames remain: with 25 printed and 100 sent, a start
    // after 75 cannot match.
    const auto matchesFrom = [&](int at) {
        if (sent.size() - at < printed.size())
            return false;
        for (int k = 0; k < printed.size(); ++k) {
            if (printed.at(k).id != sent.at(at + k).id || printed.at(k).data != sent.at(at + k).data)
                return false;
        }
        return true;
    };
    // The first start that matches is searched for one step at a time. at reaching sent.size()
    // means that no start matched.
    int at = 0;
    while (at < sent.size() && !matchesFrom(at))
        ++at;
    QVERIFY2(at < sent.size(), "the printed frames are not a run of what the sensor sent");
}

void tst_OrvelctlCan::lostBusIsNamed_data()
{
    // marker is the stderr text after which the simulator is killed; reason is a part of the error
    // that must then appear.
    QTest::addColumn<QStringList>("simArguments");
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QByteArray>("marker");
    QTest::addColumn<QString>("reason");
    // A mute sensor keeps the request waiting; the update is killed while programming.
    QTest::newRow("during a request") << QStringList { "--mute" } << QStringList { "info" }
                                      << QByteArray("Чтение версии ПО... ")
                                      << "orvelctl: firmware revision: the connection to the port was lost";
    QTest::newRow("during an update") << QStringList { "--erase-ms", "100" } << QStringList { "update", "IMAGE" }
                                      << QByteArray("programming 1")
                                      << "orvelctl: update failed while programming at ";
}

void tst_OrvelctlCan::lostBusIsNamed()
{
    QFETCH(QStringList, simArguments);
    QFETCH(QStringList, command);
    QFETCH(QByteArray, marker);
    QFETCH(QString, reason);
    // "IMAGE" becomes the path of a new image. A row without it keeps its command, though the
    // image file is still written.
    command.replaceInStrings(QStringLiteral("IMAGE"), makeImage(randomBody(24000)));
    // --rate 0 is added to every row's simulator options.
    QCOMPARE(startSim(simArguments + QStringList { "--rate", "0" }), bus_);
    // The callback kills the simulator with SIGKILL once marker is seen, so the bus goes away in
    // the middle of the command.
    const CtlRun run = ctlUntil(QStringList { "--port", bus_ } + command, marker,
        [this](QProcess&) { ::kill(pid_t(sim_.pid()), SIGKILL); });
    QVERIFY2(run.exitCode == ExitCode::kFailure, qPrintable(failure(run)));
    // Both the Russian log line and the English error must name bus_ as the lost port.
    QVERIFY2(run.err.contains(QStringLiteral("Связь с портом %1 потеряна").arg(bus_)), qPrintable(run.err));
    QVERIFY2(run.err.contains(reason), qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral("the connection to the port was lost (the CAN interface %1 was "
                                             "disconnected)\n")
                                  .arg(bus_)),
        qPrintable(run.err));
}

void tst_OrvelctlCan::busThatCannotBeOpened_data()
{
    // Neither row starts a simulator: one names a plugin that does not exist, the other names an
    // interface that the virtualcan plugin rejects.
    QTest::addColumn<QString>("bus");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing plugin") << "nosuchplugin:can0"
                                    << "no CAN plugin \"nosuchplugin\" is installed; there are: ";
    QTest::newRow("missing interface") << "virtualcan:can7"
                                       << "cannot open the CAN interface virtualcan:can7: Invalid interface 'can7'.";
}

void tst_OrvelctlCan::busThatCannotBeOpened()
{
    QFETCH(QString, bus);
    QFETCH(QString, reason);
    // Even when the port fails to open, the command exits with kPortError and still prints JSON
    // with ok set to false.
    const CtlRun run = ctl({ "--port", bus, "get", "--json" });
    QVERIFY2(run.exitCode == ExitCode::kPortError, qPrintable(failure(run)));
    QVERIFY(run.err.contains(QStringLiteral("Подключение-Tavik...Ошибка подключения к порту\n")));
    QVERIFY2(run.err.contains(QStringLiteral("orvelctl: cannot open the port %1: %2").arg(bus, reason)),
        qPrintable(run.err));
    QCOMPARE(run.json().value("ok"), QJsonValue(false));
}

void tst_OrvelctlCan::portsListBusesAndTheirSimulators()
{
    QCOMPARE(startSim({ "--rate", "0" }), bus_);
    // ports takes no --port, and the list must include both the simulator's bus and the plugin's
    // interfaces.
    const CtlRun json = ctl({ "ports", "--json" });
    QVERIFY2(json.exitCode == ExitCode::kSuccess, qPrintable(failure(json)));
    QCOMPARE(json.json().value("ok"), QJsonValue(true));
    QStringList kinds;
    // Each entry becomes "PORT KIND", for example bus_ + " simulator" or "virtualcan:can0 can".
    for (const QJsonValue& port : json.json().value("ports").toArray())
        kinds << port.toObject().value("port").toString() + ' ' + port.toObject().value("kind").toString();
    QVERIFY2(kinds.contains(bus_ + " simulator"), qPrintable(kinds.join('\n')));
    QVERIFY2(kinds.contains("virtualcan:can0 can") && kinds.contains("virtualcan:can1 can"), qPrintable(kinds.join('\n')));

    const CtlRun text = ctl({ "ports" });
    QVERIFY2(text.exitCode == ExitCode::kSuccess, qPrintable(failure(text)));
    // escape() keeps any regex characters in the bus name literal. The line must show the port,
    // then "simulator", then "orvel-sim", separated by runs of spaces.
    QVERIFY2(QRegularExpression(QStringLiteral("^%1 +simulator +orvel-sim$").arg(QRegularExpression::escape(bus_)),
        QRegularExpression::MultilineOption)
                 .match(QString::fromUtf8(text.out))
                 .hasMatch(),
        text.out.constData());
    QVERIFY(text.out.contains("virtualcan:can0"));
    // The serial ports come first, the CAN interfaces last.
    QVERIFY(text.out.indexOf("virtualcan:can0") > text.out.indexOf(bus_.toUtf8()));
}

QTEST_GUILESS_MAIN(tst_OrvelctlCan)
#include "tst_orvelctl_can.moc"
