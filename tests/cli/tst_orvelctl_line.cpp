// orvelctl on a production line: finding the sensors of a bus, and flashing several sensors, on
// several ports at once or on one bus in turn, against real orvel-sim processes on pseudo-terminals.
#include "CtlProcess.h"
#include "ExitCode.h"
#include "FirmwareImage.h"
#include "OrvelProtocol.h"
#include "PtyPair.h"
#include "SimProcess.h"
#include "SimSettingsStore.h"
#include "SimTrace.h"
#include "ToolVersion.h"

#include <QJsonArray>
#include <QtTest>

#include <csignal>
#include <memory>

using namespace OrvelProtocol;

namespace {
// At 57600 baud, about seven seconds of programming: time enough to act while it runs.
constexpr int kImageBody = 4000;

// The JSON objects of a run that prints one a line, by port and address.
QMap<QString, QJsonObject> objectsOf(const CtlRun& run)
{
    // Each object is keyed "PORT@ADDRESS", so port P at address 0 gives "P@0". A later line with
    // the same key replaces the earlier one. A line that is not a JSON object gives an empty
    // object, keyed "@0".
    QMap<QString, QJsonObject> objects;
    for (const QString& line : run.outLines()) {
        const QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
        objects.insert(
            QStringLiteral("%1@%2").arg(object.value("port").toString()).arg(object.value("address").toInt()), object);
    }
    return objects;
}

QList<int> addressesOf(const QJsonObject& scan)
{
    // Addresses keep the order of the "sensors" array; with no such array the list is empty.
    QList<int> addresses;
    for (const QJsonValue& sensor : scan.value("sensors").toArray())
        addresses << sensor.toObject().value("address").toInt();
    return addresses;
}
}

// The simulators are kept in start order, so sim(k) is the k-th call to startSim in a test.
// cleanup() destroys them after each test, and init() gives each test a new directory.
class tst_OrvelctlLine : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void scanOfAnEmptyBus();
    void scanFindsThreeSensorsOnOnePort();
    void scanListsALateSensorUnderItsOwnAddress();

    void failureOnOnePortLeavesTheOthersAlone_data();
    void failureOnOnePortLeavesTheOthersAlone();
    void twoAddressesOnOneBusAreFlashedInTurn();
    void interruptStopsEveryRunAfterItsTransactionInFlight();
    void terminalShowsOneProgressRowPerPort();

private:
    // Starts one more simulator with a trace and an image file of its own, named after `name`.
    QString startSim(const QString& name, QStringList arguments);
    // at() throws when k is past the simulators started in this test.
    SimProcess& sim(int k) { return *sims_.at(size_t(k)); }
    QString path(const QString& name) const { return dir_->filePath(name); }
    QString makeImage(int bodyBytes);

    QScopedPointer<QTemporaryDir> dir_;
    std::vector<std::unique_ptr<SimProcess>> sims_;
};

void tst_OrvelctlLine::init()
{
    dir_.reset(new QTemporaryDir);
    QVERIFY(dir_->isValid());
}

void tst_OrvelctlLine::cleanup()
{
    sims_.clear();
}

// Each simulator traces to NAME.log and writes received images to NAME.bin; a simulator on several
// addresses writes NAME-ADDRESS.bin, as with bus-1.bin. The simulator is kept even when it fails
// to start, so the indices still follow the call order.
QString tst_OrvelctlLine::startSim(const QString& name, QStringList arguments)
{
    arguments << QStringLiteral("--trace") << path(name + QStringLiteral(".log")) << QStringLiteral("--image-out")
              << path(name + QStringLiteral(".bin"));
    sims_.push_back(std::make_unique<SimProcess>());
    const QString port = sims_.back()->start(arguments);
    if (port.isEmpty())
        qWarning("orvel-sim did not start: %s", qPrintable(sims_.back()->stderrText()));
    return port;
}

// Every call overwrites the same fw.bin with a random body and its checksum; an empty path means
// that the write failed.
QString tst_OrvelctlLine::makeImage(int bodyBytes)
{
    QFile file(path(QStringLiteral("fw.bin")));
    if (!file.open(QIODevice::WriteOnly) || file.write(FirmwareImage::withChecksum(randomBody(bodyBytes))) < 0)
        return QString();
    return file.fileName();
}

void tst_OrvelctlLine::scanOfAnEmptyBus()
{
    // The adapter answers, nobody behind it does.
    const QString port = startSim("empty", { "--mute" });
    QVERIFY(!port.isEmpty());
    // With --mute the scan must still print exactly one JSON line, with ok false and an empty
    // sensors list.
    const CtlRun run = ctl({ "--port", port, "scan", "--json" });
    QVERIFY2(run.exitCode == ExitCode::kFailure, qPrintable(failure(run)));
    QVERIFY2(run.err.contains("orvelctl: no sensor answered\n"), qPrintable(run.err));
    QCOMPARE(run.outLines().size(), 1);
    QCOMPARE(run.json().value("ok"), QJsonValue(false));
    QVERIFY(run.json().value("sensors").toArray().isEmpty());
    QVERIFY2(!run.err.contains(QStringLiteral("Повторная отправка")), qPrintable(run.err));
    QVERIFY(!run.err.contains(QStringLiteral("Нет ответа от устройства!")));

    // Each address asked once for its revision, in order; nothing more.
    QVERIFY(sim(0).stop());
    const auto requests = SimTrace::fromTool(readTrace(path("empty.log")));
    // Exactly 16 requests: addresses 0 to 15, one each. Together with the missing resend line
    // above, this means that no address was asked twice.
    QCOMPARE(requests.size(), 16);
    for (int address = 0; address < 16; ++address) {
        const SimTraceFrame& request = requests.at(address);
        QCOMPARE(request.id, requestId(kRadarConfiguration, address));
        QCOMPARE(quint8(request.data.at(0)), quint8(kCodeFirmwareRevision));
    }
}

void tst_OrvelctlLine::scanFindsThreeSensorsOnOnePort()
{
    // The preset is stored under "4", so only sensor 4 gets revision 2.0.3 and a failed
    // diagnostic. The output shows that addresses 1 and 9 keep 1.2.0 and ok.
    SimSettings preset;
    preset.sensorId = 4;
    preset.firmwareRevision = { { 2, 0, 3 } };
    preset.diagnosticOk = false;
    QString error;
    QVERIFY2(SimSettingsStore(path("state.json"), "4").save(preset, &error), qPrintable(error));
    // Telemetry of all three goes on during the scan: more than the line carries, so that an answer
    // may wait behind it past the scan's answer time and still count.
    const QString port = startSim("bus", { "--address", "1,4,9", "--state", path("state.json") });
    QVERIFY(!port.isEmpty());

    // The text table lists the sensors by address, with the header first.
    const CtlRun text = ctl({ "--port", port, "scan" });
    QVERIFY2(text.exitCode == ExitCode::kSuccess, qPrintable(failure(text)));
    QCOMPARE(text.outLines(),
        (QStringList { "address  firmware          diagnostic", "1        Orvel-1M_1.2.0    ok",
            "4        Orvel-1M_2.0.3    failed", "9        Orvel-1M_1.2.0    ok" }));

    const CtlRun json = ctl({ "--port", port, "scan", "--json" });
    QVERIFY2(json.exitCode == ExitCode::kSuccess, qPrintable(failure(json)));
    QCOMPARE(addressesOf(json.json()), (QList<int> { 1, 4, 9 }));
    // at(1) is the second of addresses 1, 4 and 9, which is the preset sensor 4.
    const QJsonObject second = json.json().value("sensors").toArray().at(1).toObject();
    QCOMPARE(second.value("firmware").toString(), QStringLiteral("Orvel-1M_2.0.3"));
    QCOMPARE(second.value("diagnostic_ok"), QJsonValue(false));
}

void tst_OrvelctlLine::scanListsALateSensorUnderItsOwnAddress()
{
    // The answer to address 3 comes while addresses 5 and 6 are asked: it must not make them sensors.
    const QString port = startSim("late", { "--address", "3", "--late-ms", "250", "--rate", "0" });
    QVERIFY(!port.isEmpty());
    const CtlRun run = ctl({ "--port", port, "scan", "--json" });
    QVERIFY2(run.exitCode == ExitCode::kSuccess, qPrintable(failure(run)));
    QCOMPARE(addressesOf(run.json()), QList<int> { 3 });
    const QJsonObject sensor = run.json().value("sensors").toArray().at(0).toObject();
    QCOMPARE(sensor.value("late"), QJsonValue(true));
    QCOMPARE(sensor.value("firmware").toString(), QStringLiteral("Orvel-1M_1.2.0"));
    QCOMPARE(sensor.value("diagnostic_ok"), QJsonValue(true));
}

void tst_OrvelctlLine::failureOnOnePortLeavesTheOthersAlone_data()
{
    // "missing" in fault is a marker, not a simulator option: simulator b then starts with only
    // the common options.
    QTest::addColumn<QStringList>("fault");
    QTest::addColumn<bool>("unplug");
    QTest::addColumn<QString>("reason");

    QTest::newRow("mute sensor") << QStringList { "--mute" } << false
                                 << "update failed while unlocking the updater: Нет ответа от устройства!";
    QTest::newRow("image refused") << QStringList { "--refuse-image" } << false
                                   << "update failed while writing the firmware flag: Датчик отклонил прошивку";
    QTest::newRow("adapter unplugged") << QStringList() << true << "the connection to the port was lost";
    QTest::newRow("adapter missing") << QStringList { "missing" } << false << "cannot open the port";
}

void tst_OrvelctlLine::failureOnOnePortLeavesTheOthersAlone()
{
    QFETCH(QStringList, fault);
    QFETCH(bool, unplug);
    QFETCH(QString, reason);
    const QString image = makeImage(kImageBody);
    const QStringList common { "--erase-ms", "300" };
    // In the missing row, simulator b still runs, but ports[1] is replaced by a path that was
    // never created, so the tool cannot open that port.
    const bool missing = fault == QStringList { "missing" };
    // Start order a, b, c makes these sim(0), sim(1) and sim(2).
    QStringList ports { startSim("a", common), startSim("b", missing ? common : common + fault),
        startSim("c", common) };
    QVERIFY(!ports.contains(QString()));
    if (missing)
        ports[1] = path("no-such-tty");
    const QStringList arguments { "update", image, "--port", ports[0], "--port", ports[1], "--port", ports[2],
        "--json" };
    CtlRun run;
    if (unplug) {
        // The second adapter goes away once its programming has begun (its erase line is complete).
        const QByteArray marker = (ports[1] + " address 0: Cтирание текущего ПО... ОК").toUtf8();
        // The SIGKILL to sim(1) lands only after that port's erase line is complete.
        run = ctlUntil(arguments, marker, [this](QProcess&) { ::kill(pid_t(sim(1).pid()), SIGKILL); });
    } else {
        // Without an unplug, the run has 60000 ms to finish all three ports.
        run = ctl(arguments, 60000);
    }

    QVERIFY2(run.exitCode == ExitCode::kFailure, qPrintable(failure(run)));
    // Exactly one of the three sensors failed, while the run still reported on all three.
    QVERIFY2(run.err.contains("orvelctl: 1 of 3 sensors were not updated\n"), qPrintable(run.err));
    // The three objects are keyed by port at address 0, so three distinct keys are expected.
    const QMap<QString, QJsonObject> objects = objectsOf(run);
    QCOMPARE(objects.size(), 3);
    for (const QJsonObject& object : objects)
        QCOMPARE(object.value("tool_version").toString(), ToolVersion::text());
    // Ports 0 and 2 must succeed despite port 1. Each image file written by those simulators must
    // equal fw.bin byte for byte.
    for (int k : { 0, 2 }) {
        const QJsonObject object = objects.value(ports[k] + "@0");
        QCOMPARE(object.value("ok"), QJsonValue(true));
        QCOMPARE(object.value("firmware_before").toString(), QStringLiteral("Orvel-1M_1.2.0"));
        QCOMPARE(object.value("image").toString(), image);
        QVERIFY(object.value("duration_s").toDouble() > 0);
        QVERIFY(sim(k).stop());
        QCOMPARE(readFile(path(k == 0 ? "a.bin" : "c.bin")), readFile(image));
    }
    const QJsonObject failed = objects.value(ports[1] + "@0");
    QCOMPARE(failed.value("ok"), QJsonValue(false));
    QVERIFY2(failed.value("error").toString().contains(reason), qPrintable(failed.value("error").toString()));
    // No b.bin means that simulator b never received a complete image in any row.
    QVERIFY(!QFile::exists(path("b.bin")));
}

void tst_OrvelctlLine::twoAddressesOnOneBusAreFlashedInTurn()
{
    // Half of kImageBody, 2000 bytes, is written for each of the two addresses.
    const QString image = makeImage(kImageBody / 2);
    // The sensor not being flashed keeps measuring on the same line.
    const QString port = startSim("bus", { "--address", "1,4", "--erase-ms", "300" });
    QVERIFY(!port.isEmpty());
    const CtlRun run = ctl({ "--port", port, "--address", "1,4", "update", image }, 60000);
    QVERIFY2(run.exitCode == ExitCode::kSuccess, qPrintable(failure(run)));
    QVERIFY(sim(0).stop());
    QCOMPARE(readFile(path("bus-1.bin")), readFile(image));
    QCOMPARE(readFile(path("bus-4.bin")), readFile(image));

    // One after the other: every updater request to address 1 before the first to address 4.
    const auto requests = SimTrace::ofKind(readTrace(path("bus.log")), kUpdaterRequest);
    // firstOf4 is the index of the first request to address 4, and lastOf1 the index of the last
    // request to address 1. Addresses [1,1,4,4] give lastOf1 1 and firstOf4 2, which passes;
    // [1,4,1] gives 2 and 1, which fails.
    int firstOf4 = -1;
    int lastOf1 = -1;
    for (int k = 0; k < requests.size(); ++k) {
        const int address = addressOf(requests.at(k).id);
        if (address == 4 && firstOf4 < 0)
            firstOf4 = k;
        if (address == 1)
            lastOf1 = k;
    }
    QVERIFY(lastOf1 >= 0 && firstOf4 > lastOf1);

    // Progress lines name the port and the address; the summary has a row per sensor.
    const QStringList lines = run.outLines();
    QVERIFY(lines.contains(port + "  address 1  programming 100%"));
    QVERIFY(lines.contains(port + "  address 4  programming 100%"));
    // The summary header must be followed by exactly two rows, and those must be the last lines:
    // header + 3 == size.
    const int header
        = lines.indexOf(QRegularExpression("^port +address +firmware before +outcome +duration +restarts$"));
    QVERIFY2(header >= 0 && header + 3 == lines.size(), qPrintable(lines.join('\n')));
    for (int k = 1; k <= 2; ++k) {
        // A row holds the port, runs of spaces, the address, two spaces, the old firmware,
        // "updated", a duration with one decimal and "s", and 0 restarts.
        const QRegularExpression row(QStringLiteral("^%1 +%2  Orvel-1M_1\\.2\\.0 +updated +\\d+\\.\\d s +0$")
                                         .arg(QRegularExpression::escape(port))
                                         .arg(k == 1 ? 1 : 4));
        QVERIFY2(row.match(lines.at(header + k)).hasMatch(), qPrintable(lines.at(header + k)));
    }
    QVERIFY(run.err.contains(port + " address 4: Программирование... ОК\n"));
}

void tst_OrvelctlLine::interruptStopsEveryRunAfterItsTransactionInFlight()
{
    // The body is three times kImageBody, 12000 bytes, so programming is still running when the
    // interrupt comes.
    const QString image = makeImage(kImageBody * 3);
    const QString bus = startSim("bus", { "--address", "1,4", "--erase-ms", "300", "--rate", "0" });
    const QString other = startSim("other", { "--address", "1,4", "--erase-ms", "300", "--rate", "0" });
    QVERIFY(!bus.isEmpty() && !other.isEmpty());
    // The interrupt follows the first progress line of port other at address 1 whose percentage
    // begins with 1.
    const CtlRun run = ctlInterrupted({ "update", image, "--port", bus, "--port", other, "--address", "1,4" },
        (other + "  address 1  programming 1").toUtf8());
    QVERIFY2(run.exitCode == ExitCode::kFailure, qPrintable(failure(run)));
    // All four sensors are counted as not updated: two stopped during programming and two never
    // started.
    QVERIFY2(run.err.contains("orvelctl: 4 of 4 sensors were not updated\n"), qPrintable(run.err));
    const QStringList lines = run.outLines();
    // This keeps the lines that begin with the port, spaces, the address and two spaces, which are
    // one sensor's summary rows.
    const auto rowOf = [&lines](const QString& port, int address) {
        return lines.filter(
            QRegularExpression(QStringLiteral("^%1 +%2  ").arg(QRegularExpression::escape(port)).arg(address)));
    };
    // Each running update says where it stopped; the second address of each port never began.
    for (const QString& port : { bus, other }) {
        QCOMPARE(rowOf(port, 1).size(), 1);
        QVERIFY2(rowOf(port, 1).first().contains(QRegularExpression("update interrupted while programming at \\d+%")),
            qPrintable(rowOf(port, 1).first()));
        QCOMPARE(rowOf(port, 4).size(), 1);
        QVERIFY2(rowOf(port, 4).first().contains("not started: interrupted"), qPrintable(rowOf(port, 4).first()));
    }
    // Every request that went out was answered: none was cut off in flight.
    for (int k : { 0, 1 }) {
        QVERIFY(sim(k).stop());
        const QVector<SimTraceFrame> frames = readTrace(path(k == 0 ? "bus.log" : "other.log"));
        const auto requests = SimTrace::ofKind(frames, kUpdaterRequest);
        // More than 30 updater requests show that programming was under way. The equal number of
        // responses, all for address 1, shows that address 4 was never touched.
        QVERIFY(requests.size() > 30);
        QCOMPARE(SimTrace::ofKind(frames, kUpdaterResponse).size(), requests.size());
        for (const SimTraceFrame& request : requests)
            QCOMPARE(addressOf(request.id), 1);
    }
}

void tst_OrvelctlLine::terminalShowsOneProgressRowPerPort()
{
    // A 600-byte image goes to two simulators started with --baud 0.
    const QString image = makeImage(600);
    const QStringList ports { startSim("a", { "--baud", "0", "--erase-ms", "300" }),
        startSim("b", { "--baud", "0", "--erase-ms", "300" }) };
    QVERIFY(!ports.contains(QString()));
    PtyPair terminal;
    QVERIFY(terminal.isValid());
    // The tool runs on the pseudo-terminal, and screen holds the raw bytes it wrote, escape
    // sequences included.
    const auto [exitCode, screen] = ctlOnTerminal(terminal, { "update", image, "--port", ports[0], "--port", ports[1] });
    QCOMPARE(exitCode, ExitCode::kSuccess);
    // Two rows, redrawn in place: the cursor goes up two lines each time.
    QVERIFY2(screen.contains("\x1b[2A\r"), screen.constData());
    QVERIFY(screen.contains(ports[0].toUtf8() + "  address 0  programming ["));
    QVERIFY(screen.contains(ports[1].toUtf8() + "  address 0  programming ["));
    // A log line goes above the rows: they are erased first, and drawn again after it.
    const QByteArray logLine = ": " + ports[0].toUtf8() + " address 0: Чтение версии ПО... \x1b[30;42mОК\x1b[0m\n";
    const int at = screen.indexOf(logLine);
    QVERIFY2(at > 0, screen.constData());
    // Before the log line, the last ESC[J (erase to the end of the screen) must come after the
    // last ESC[K\n (erase to the end of the line, ending a row): the rows were cleared once drawn,
    // and only then was the log line written.
    QVERIFY(screen.lastIndexOf("\x1b[J", at) > screen.lastIndexOf("\x1b[K\n", at));
    // The rows are drawn again right after the log line, starting with ports[0].
    QVERIFY(screen.mid(at + logLine.size()).startsWith(ports[0].toUtf8() + "  address 0  "));
    // The rows stay with the outcome; the table follows.
    QVERIFY(screen.contains(ports[1].toUtf8() + "  address 0  updated\x1b[K\n"));
    QVERIFY(QRegularExpression("port +address  firmware before  outcome  duration  restarts\n")
                .match(QString::fromUtf8(screen))
                .hasMatch());
}

QTEST_GUILESS_MAIN(tst_OrvelctlLine)
#include "tst_orvelctl_line.moc"
