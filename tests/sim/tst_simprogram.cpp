/*
 * Starts the simulator as a separate process through SimProcess and talks to it over the
 * pseudo-terminal whose path the process prints first. PortClient sends SLCAN text commands and
 * reads the answers. Requests are built with SlcanCodec: config frames go to id 0x200 and updater
 * frames to 0x100, and answers are matched by their leading text, such as "t4004". The tests cover
 * the port and its symbolic link, signals and exit codes, the candump trace, baud pacing, saved
 * state, a firmware update, fault options, memory use with no reader, and the summary the
 * simulator prints on stderr.
 */
#include "FirmwareImage.h"
#include "OrvelProtocol.h"
#include "PortClient.h"
#include "SimProcess.h"
#include "SimTrace.h"
#include "SlcanCodec.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <csignal>

using namespace OrvelProtocol;

class tst_SimProgram : public QObject {
    Q_OBJECT
private slots:
    void firstLineIsPort();
    void answersThroughPort();
    void portSurvivesReopening();
    void linkMadeAndRemoved();
    void linkOverFileRefused();
    void cleanExitOnSignal_data();
    void cleanExitOnSignal();
    void traceInCandumpFormat();
    void baudPacesLine();
    void savedSettingsSurviveRestart();
    void updateWritesImage();
    void faultOptions_data();
    void faultOptions();
    void absentReaderBoundsMemory();
    void badArguments_data();
    void badArguments();
    void brokenStateFile();
    void help();

private:
    // Holds the link, trace, state and image files of all tests; the directory is shared, so each
    // test uses its own file names.
    QTemporaryDir dir_;
};

namespace {
// SLCAN close, set bit rate and open. The simulator acknowledges each with a bare "\r", which is
// why the full replies begin with "\r\r\r".
const QByteArray kSetUp = "C\rS8\rO\r";
// Baud 0 removes the line pacing that baudPacesLine measures, and rate 0 keeps telemetry out of
// the reply, so answersThroughPort can compare whole replies byte for byte.
const QStringList kFast { "--baud", "0", "--rate", "0" };

// Builds a seven-byte request to id 0x200: the code, up to three parameters and three zero bytes.
// Answers repeat the code with its high bit set, e.g. code 0x02 is answered with data 82 01 02 00.
QByteArray config(quint8 code, quint8 p0 = 0, quint8 p1 = 0, quint8 p2 = 0)
{
    const char bytes[] = { char(code), char(p0), char(p1), char(p2), 0, 0, 0 };
    return SlcanCodec::buildFrame(0x200, 7, QByteArray(bytes, 7));
}

QByteArray updater(const QByteArray& payload)
{
    return SlcanCodec::buildFrame(0x100, payload.size(), payload);
}

// Builds a seven-byte updater command: the command code, 0x01, then zeros. Answers come from id
// 0x300 with two bytes, e.g. "t30028301" for kUpdrStatus.
QByteArray updaterCommand(quint8 code)
{
    QByteArray payload(7, '\0');
    payload[0] = char(code);
    payload[1] = 0x01;
    return updater(payload);
}

// Sends one request and waits for the whole answer line of the given kind.
QByteArray exchange(PortClient* port, const QByteArray& request, const QByteArray& answerStart, int timeoutMs = 5000)
{
    port->write(request);
    QByteArray got = port->readUntil(answerStart, timeoutMs);
    // If the answer's start never arrives, everything read is returned, so the failing comparison
    // prints it.
    const int at = got.indexOf(answerStart);
    if (at < 0)
        return got;
    // readUntil may stop just after the answer's start, so 100 ms reads gather the rest up to its
    // carriage return, stopping early when a read brings nothing.
    while (got.indexOf('\r', at) < 0) {
        const QByteArray more = port->readFor(100);
        if (more.isEmpty())
            break;
        got += more;
    }
    // Returns only the line from answerStart through its "\r", dropping acknowledgements and
    // telemetry before it: "\r\r\rz\rt400482010200\r" becomes "t400482010200\r".
    return got.mid(at, got.indexOf('\r', at) + 1 - at);
}

// Reads the VmRSS line of the Linux /proc/PID/status file, in kB: "VmRSS:   5120 kB" gives 5120.
// Returns -1 if the file cannot be opened or has no such line.
qint64 residentKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}
}

void tst_SimProgram::firstLineIsPort()
{
    SimProcess sim;
    const QString port = sim.start(kFast);
    // The first line the simulator prints is its pseudo-terminal path; on failure the test shows
    // it together with stderr.
    QVERIFY2(port.startsWith("/dev/pts/"), qPrintable(port + sim.stderrText()));
    PortClient client(port);
    QVERIFY(client.isOpen());
    QVERIFY(::isatty(client.fd()));
    QVERIFY(sim.stop());
}

void tst_SimProgram::answersThroughPort()
{
    SimProcess sim;
    PortClient port(sim.start(kFast));
    QVERIFY(port.isOpen());
    port.write(kSetUp + config(0x02));
    // The three "\r" acknowledge C, S8 and O, "z\r" acknowledges the sent frame, and then comes
    // the answer from id 0x400 with four data bytes.
    QCOMPARE(port.readUntil("t400482010200\r"), QByteArray("\r\r\rz\rt400482010200\r"));
}

void tst_SimProgram::portSurvivesReopening()
{
    SimProcess sim;
    // Without --rate 0, telemetry keeps flowing while the port is closed and reopened. Each of the
    // three rounds opens a new client, sets the channel up again and must still get the answer to
    // 0x05.
    const QString path = sim.start({ "--baud", "0" }); // telemetry runs meanwhile
    for (int round = 0; round < 3; ++round) {
        PortClient port(path);
        QVERIFY(port.isOpen());
        QCOMPARE(exchange(&port, kSetUp + config(0x05), "t40048"), QByteArray("t400485010000\r"));
        QTest::qWait(100); // closed for a while, as between two connections of the tool
    }
    QVERIFY(sim.stop());
}

void tst_SimProgram::linkMadeAndRemoved()
{
    const QString link = dir_.filePath("orvel-port");
    SimProcess sim;
    const QString port = sim.start(kFast + QStringList { "--link", link });
    // The link must point to the very path that was printed, and it must be gone after stop.
    QCOMPARE(QFileInfo(link).symLinkTarget(), port);
    PortClient client(link);
    QVERIFY(client.isOpen());
    QCOMPARE(exchange(&client, kSetUp + config(0x02), "t4004"), QByteArray("t400482010200\r"));
    QVERIFY(sim.stop());
    QVERIFY(!QFileInfo(link).isSymLink());
}

void tst_SimProgram::linkOverFileRefused()
{
    const QString path = dir_.filePath("precious.txt");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("keep me");
    file.close();
    SimProcess sim;
    // An existing regular file at the link path is not replaced: no port is printed, the exit code
    // is 1, stderr names the path, and the file keeps its content.
    QVERIFY(sim.start(kFast + QStringList { "--link", path }).isEmpty());
    QVERIFY(!sim.stop());
    QCOMPARE(sim.exitCode(), 1);
    QVERIFY2(sim.stderrText().contains(path), qPrintable(sim.stderrText()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("keep me"));
}

void tst_SimProgram::cleanExitOnSignal_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void tst_SimProgram::cleanExitOnSignal()
{
    QFETCH(int, signalNumber);
    SimProcess sim;
    PortClient port(sim.start({ "--baud", "0" }));
    QCOMPARE(exchange(&port, kSetUp + config(0x03), "t4004"), QByteArray("t400483010000\r"));
    ::kill(pid_t(sim.pid()), signalNumber);
    // The signal arrives after one request, yet the exit code must be 0. The summary must count
    // only the config frame, not the setup commands.
    QVERIFY(sim.waitForExit());
    QCOMPARE(sim.exitCode(), 0);
    const QString summary = sim.stderrText();
    QVERIFY2(summary.contains("frames from the tool: 1,") && summary.contains("protocol violations: 0,"),
        qPrintable(summary));
}

void tst_SimProgram::traceInCandumpFormat()
{
    const QString tracePath = dir_.filePath("trace.log");
    SimProcess sim;
    PortClient port(sim.start({ "--baud", "0", "--rate", "20", "--trace", tracePath }));
    // Taken before the exchanges, in microseconds since the epoch, so it can be compared with the
    // first trace time stamp.
    const qint64 startedUs = QDateTime::currentMSecsSinceEpoch() * 1000;
    exchange(&port, kSetUp + config(0x02), "t4004");
    exchange(&port, updaterCommand(kUpdrStatus), "t3002");
    port.readFor(300);
    QVERIFY(sim.stop());

    QVector<SimTraceFrame> frames;
    QString error;
    QVERIFY2(SimTrace::read(tracePath, &frames, &error), qPrintable(error));
    // Only the two requests count as frames from the tool. The kRadarBack and kUpdaterResponse
    // frames hold the answers' data, and at 20 Hz over the waits at least three kOrvelInfo frames
    // are logged.
    const QVector<SimTraceFrame> requests = SimTrace::fromTool(frames);
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests[0].id, 0x200);
    QCOMPARE(requests[0].data, QByteArray::fromHex("02000000000000"));
    QCOMPARE(requests[1].id, 0x100);
    QCOMPARE(SimTrace::ofKind(frames, kRadarBack).value(0).data, QByteArray::fromHex("82010200"));
    QCOMPARE(SimTrace::ofKind(frames, kUpdaterResponse).value(0).data, QByteArray::fromHex("8301"));
    QVERIFY(SimTrace::ofKind(frames, kOrvelInfo).size() >= 3);
    // Time stamps never go backwards from one frame to the next.
    for (int k = 1; k < frames.size(); ++k)
        QVERIFY(frames[k].timeUs >= frames[k - 1].timeUs);
    // Wall-clock time stamps, as candump writes them.
    QVERIFY(std::abs(frames.first().timeUs - startedUs) < 60 * 1000000LL);
    QVERIFY2(sim.stderrText().contains("frames from the tool: 2,"), qPrintable(sim.stderrText()));
}

void tst_SimProgram::baudPacesLine()
{
    SimProcess sim;
    PortClient port(sim.start({ "--baud", "1200", "--rate", "0", "--answer-ms", "0" }));
    QElapsedTimer timer;
    timer.start();
    // Full duplex: the 27 bytes to the sensor arrive first, then "z" and the 14-byte answer leave,
    // 43 bytes of 8.33 ms one after the other. Faster would mean the line is not paced.
    port.write(kSetUp + config(0x02));
    const QByteArray got = port.readUntil("t400482010200\r", 10000);
    const qint64 elapsedMs = timer.elapsed();
    QCOMPARE(got, QByteArray("\r\r\rz\rt400482010200\r"));
    // Each byte takes 10 bits on the line (start, eight data, stop), so 43 bytes at 1200 baud need
    // 43 × 10 × 1000 / 1200 = 358 ms in integer arithmetic. The 27 bytes sent are 7 from kSetUp
    // and 20 from the frame; 1 ms is allowed for rounding.
    const int lineMs = 43 * 10 * 1000 / 1200;
    QVERIFY2(elapsedMs >= lineMs - 1, qPrintable(QString::number(elapsedMs)));
    qInfo("43 bytes at 1200 baud: %lld ms (the line needs %d ms)", elapsedMs, lineMs);
}

void tst_SimProgram::savedSettingsSurviveRestart()
{
    const QString state = dir_.filePath("restart-state.json");
    const QStringList arguments = kFast + QStringList { "--state", state };
    {
        SimProcess sim;
        PortClient port(sim.start(arguments));
        port.write(kSetUp);
        // 0x84 writes the parameters 0x10 0x27, which read little-endian give 0x2710 = 10000, the
        // threshold found in the state file. 0xFF 0x01 follows, and the 0x86 value written after
        // it does not survive the restart.
        QCOMPARE(exchange(&port, config(0x84, 0x10, 0x27, 0x00), "t4004"), QByteArray("t400484102700\r"));
        QCOMPARE(exchange(&port, config(0xFF, 0x01), "t4004"), QByteArray("t4004FF010000\r"));
        QCOMPARE(exchange(&port, config(0x86, 0x21), "t4004"), QByteArray("t400486210000\r")); // not saved
        QVERIFY(sim.stop());
    }
    const QJsonObject json = QJsonDocument::fromJson([&] {
        QFile file(state);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }())
                                 .object();
    QCOMPARE(json.value("threshold").toInt(), 10000);

    SimProcess sim;
    PortClient port(sim.start(arguments));
    port.write(kSetUp);
    // After the restart, reading 0x04 gives back 10 27, while reading 0x06 gives 05 rather than
    // the 21 written before stopping.
    QCOMPARE(exchange(&port, config(0x04), "t4004"), QByteArray("t400484102700\r"));
    QCOMPARE(exchange(&port, config(0x06), "t4004"), QByteArray("t400486050000\r"));
}

void tst_SimProgram::updateWritesImage()
{
    const QString imagePath = dir_.filePath("programmed.bin");
    const QString state = dir_.filePath("update-state.json");
    SimProcess sim;
    // --erase-ms 50 keeps the erase short, well inside the 100 ms wait before the status request.
    PortClient port(sim.start(kFast + QStringList { "--erase-ms", "50", "--image-out", imagePath, "--state", state }));
    port.write(kSetUp);
    QByteArray body;
    for (int k = 0; k < 120; ++k)
        body.append(char(k * 3));
    // withChecksum turns the 120-byte body into a 128-byte image, which splits into one full
    // kBlockSize block and a shorter last one.
    const QByteArray image = FirmwareImage::withChecksum(body); // 128 bytes: a block and a short one
    QCOMPARE(exchange(&port, updater(programmingKey()), "t3002"), QByteArray("t30028001\r"));
    QCOMPARE(exchange(&port, updaterCommand(kUpdrMode), "t3002"), QByteArray("t30028101\r"));
    QCOMPARE(exchange(&port, updaterCommand(kUpdrCheckFlash), "t3002"), QByteArray("t30028201\r"));
    QCOMPARE(exchange(&port, updaterCommand(kUpdrErase), "t3002"), QByteArray("t30028801\r"));
    QTest::qWait(100);
    QCOMPARE(exchange(&port, updaterCommand(kUpdrStatus), "t3002"), QByteArray("t30028301\r"));
    // Each block is sent as a header carrying its offset as a 32-bit little-endian number, then
    // data frames of at most kChunkSize bytes, each led by a kUpdrData byte, then kUpdrStartProg.
    // These steps are answered with codes 84, 85 and 86.
    for (int offset = 0; offset < image.size(); offset += kBlockSize) {
        QByteArray head(5, '\0');
        head[0] = char(kUpdrHeader);
        qToLittleEndian(quint32(offset), head.data() + 1);
        QCOMPARE(exchange(&port, updater(head), "t3002"), QByteArray("t30028401\r"));
        const QByteArray block = image.mid(offset, kBlockSize);
        for (int at = 0; at < block.size(); at += kChunkSize)
            QCOMPARE(exchange(&port, updater(char(kUpdrData) + block.mid(at, kChunkSize)), "t3002"),
                QByteArray("t30028501\r"));
        QCOMPARE(exchange(&port, updaterCommand(kUpdrStartProg), "t3002"), QByteArray("t30028601\r"));
    }
    QCOMPARE(exchange(&port, updaterCommand(kUpdrWriteFlag), "t3002"), QByteArray("t30028701\r"));
    // After kUpdrWriteFlag, the revision answer ends in 01 instead of 00, and the image file must
    // hold exactly the bytes sent.
    QCOMPARE(exchange(&port, config(0x02), "t4004"), QByteArray("t400482010201\r"));
    QVERIFY(sim.stop());

    QFile written(imagePath);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), image);
    QVERIFY2(sim.stderrText().contains("images programmed: 1,"), qPrintable(sim.stderrText()));
}

void tst_SimProgram::faultOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("firstReply"); // to a revision read, within 500 ms
    QTest::addColumn<QByteArray>("secondReply");
    // Each row is read in two 500 ms windows. --mute only acknowledges. --drop-first 1 leaves the
    // first request unanswered. With --late-ms 800, the first answer comes at 800 ms, inside the
    // second window, while the second answer, due near 1300 ms, falls outside it. silent drops
    // "z\r", and cr replaces it with a bare "\r".
    QTest::newRow("--mute") << QStringList { "--mute" } << QByteArray("z\r") << QByteArray("z\r");
    QTest::newRow("--drop-first 1") << QStringList { "--drop-first", "1" } << QByteArray("z\r")
                                    << QByteArray("z\rt400482010200\r");
    QTest::newRow("--late-ms 800") << QStringList { "--late-ms", "800" } << QByteArray("z\r")
                                   << QByteArray("z\rt400482010200\r"); // the first answer, late
    QTest::newRow("--replies silent") << QStringList { "--replies", "silent" } << QByteArray("t400482010200\r")
                                      << QByteArray("t400482010200\r");
    QTest::newRow("--replies cr") << QStringList { "--replies", "cr" } << QByteArray("\rt400482010200\r")
                                  << QByteArray("\rt400482010200\r");
}

void tst_SimProgram::faultOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, firstReply);
    QFETCH(QByteArray, secondReply);
    SimProcess sim;
    PortClient port(sim.start(kFast + arguments));
    port.write(kSetUp);
    // Drains the setup acknowledgements so the windows below hold only what the revision reads
    // bring.
    port.readFor(200);
    port.write(config(0x02));
    QCOMPARE(port.readFor(500), firstReply);
    port.write(config(0x02));
    QCOMPARE(port.readFor(500), secondReply);
    QVERIFY(sim.stop());
}

void tst_SimProgram::absentReaderBoundsMemory()
{
    SimProcess sim;
    // At 1000 Hz, telemetry piles up quickly once nobody reads the port.
    const QString path = sim.start({ "--baud", "0", "--rate", "1000" });
    {
        // The channel must be open for telemetry to flow; then the reader goes away.
        PortClient port(path);
        port.write(kSetUp);
        port.readFor(100);
    }
    // With no reader, resident memory must grow by less than 4096 kB over three seconds. A new
    // client must then still be answered without sending the setup again, and the summary must
    // report a nonzero count of discarded bytes.
    QTest::qWait(1000);
    const qint64 earlyKb = residentKb(sim.pid());
    QTest::qWait(3000);
    const qint64 lateKb = residentKb(sim.pid());
    QVERIFY(earlyKb > 0 && lateKb > 0);
    QVERIFY2(lateKb - earlyKb < 4096, qPrintable(QString("%1 kB then %2 kB").arg(earlyKb).arg(lateKb)));

    PortClient port(path);
    QCOMPARE(exchange(&port, config(0x02), "t4004"), QByteArray("t400482010200\r"));
    QVERIFY(sim.stop());
    const QString summary = sim.stderrText();
    QRegularExpression discarded("bytes discarded: (\\d+)");
    const QRegularExpressionMatch match = discarded.match(summary);
    QVERIFY2(match.hasMatch() && match.captured(1).toLongLong() > 0, qPrintable(summary));
}

void tst_SimProgram::badArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("mentioned");
    QTest::newRow("address out of range") << QStringList { "--address", "20" } << "--address";
    QTest::newRow("unknown option") << QStringList { "--turbo" } << "turbo";
    QTest::newRow("bad reply mode") << QStringList { "--replies", "loud" } << "loud";
}

void tst_SimProgram::badArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, mentioned);
    SimProcess sim;
    QVERIFY(sim.start(arguments).isEmpty());
    QVERIFY(!sim.stop());
    // Refused arguments end with exit code 2, while the link and state file failures end with 1.
    QCOMPARE(sim.exitCode(), 2);
    QVERIFY2(sim.stderrText().contains(mentioned), qPrintable(sim.stderrText()));
}

void tst_SimProgram::brokenStateFile()
{
    const QString state = dir_.filePath("broken-state.json");
    QFile file(state);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // JSON cut off after a key is invalid, so the simulator must print no port, exit with 1 and
    // name the file.
    file.write("{\"threshold\": ");
    file.close();
    SimProcess sim;
    QVERIFY(sim.start({ "--state", state }).isEmpty());
    QVERIFY(!sim.stop());
    QCOMPARE(sim.exitCode(), 1);
    QVERIFY2(sim.stderrText().contains(state), qPrintable(sim.stderrText()));
}

void tst_SimProgram::help()
{
    QProcess process;
    // Runs the program directly, not through SimProcess, because --help ends at once with code 0
    // and prints to stdout.
    process.start(SimProcess::programPath(), { "--help" });
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 0);
    const QByteArray text = process.readAllStandardOutput();
    for (const char* option :
        { "--link", "--address", "--answer-ms", "--state", "--rate", "--erase-ms", "--image-out", "--baud", "--replies",
            "--seed", "--mute", "--late-ms", "--drop-first", "--erase-never", "--garbage", "--trace" })
        QVERIFY2(text.contains(option), option);
}

QTEST_GUILESS_MAIN(tst_SimProgram)
#include "tst_simprogram.moc"
