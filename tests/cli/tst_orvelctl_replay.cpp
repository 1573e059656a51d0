// orvelctl playing recordings, and the recordings against the tools people already use: can-utils'
// log2asc and python-can's LogReader read what the simulator and orvelctl write, with the same
// frames, and a log written by python-can's CanutilsLogWriter plays here.
#include "CtlProcess.h"
#include "SimProcess.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Debian's interpreter, where python3-can is installed.
const QString kPython = QStringLiteral("/usr/bin/python3");

// A CAN frame as every reader of a log agrees on it: time in microseconds, identifier and data, so
// that the tools' outputs compare field by field.
struct Frame {
    qint64 timeUs = 0;
    int id = 0;
    QByteArray data;

    bool operator==(const Frame& other) const { return timeUs == other.timeUs && id == other.id && data == other.data; }
};

// Gives one "time id#hex" line per frame, so a failing QCOMPARE shows a readable diff. For
// example, {50000, 0x70B, 03 00} gives "50000 70b#0300", with the identifier padded to three
// lowercase hex digits.
QString describe(const QVector<Frame>& frames)
{
    QStringList parts;
    for (const Frame& f : frames)
        parts << QStringLiteral("%1 %2#%3")
                     .arg(f.timeUs)
                     .arg(f.id, 3, 16, QLatin1Char('0'))
                     .arg(QString::fromLatin1(f.data.toHex()));
    return parts.join(QLatin1Char('\n'));
}

QVector<Frame> fromTrace(const QVector<SimTraceFrame>& trace)
{
    QVector<Frame> frames;
    for (const SimTraceFrame& f : trace)
        frames << Frame { f.timeUs, f.id, f.data };
    return frames;
}

// Times from the first frame on, as log2asc gives them.
QVector<Frame> relative(QVector<Frame> frames)
{
    // An empty list comes back unchanged. Otherwise, frames at 12345678 and 12395678 us become 0
    // and 50000. The list is a copy taken by value, so the caller's times stay absolute.
    const qint64 startUs = frames.isEmpty() ? 0 : frames.first().timeUs;
    for (Frame& f : frames)
        f.timeUs -= startUs;
    return frames;
}

// A timeout after 60 s, a crash or a non-zero exit yields an empty array and puts the command,
// Qt's error text and stderr into *error. Success leaves *error untouched, so callers pass an
// empty string and test isEmpty() afterwards.
QByteArray run(const QString& program, const QStringList& arguments, QString* error)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = QStringLiteral("%1 %2 failed: %3%4")
                     .arg(program, arguments.join(' '), process.errorString(),
                         QString::fromUtf8(process.readAllStandardError()));
        return QByteArray();
    }
    return process.readAllStandardOutput();
}

// log2asc's lines: "   0.050000 1  70B             Rx   d 8 03 00 00 00 00 00 00 00".
QVector<Frame> readByLog2asc(const QString& path, QString* error)
{
    // Groups 1 and 2 give the seconds and the six-digit fraction, group 3 the hex identifier and
    // group 5 the data bytes. The length digit in group 4 is not used, and header lines fail the
    // match and are dropped.
    static const QRegularExpression line(
        QStringLiteral("^\\s*(\\d+)\\.(\\d{6})\\s+1\\s+([0-9A-F]+)\\s+Rx\\s+d\\s+(\\d)((?: [0-9A-F]{2})*)\\s*$"));
    QVector<Frame> frames;
    const QByteArray asc = run(QStringLiteral("log2asc"), { "-I", path, "slcan0" }, error);
    for (const QByteArray& text : asc.split('\n')) {
        const QRegularExpressionMatch match = line.match(QString::fromLatin1(text));
        // The sample line above gives 0 * 1000000 + 50000 = 50000 us and identifier 0x70B;
        // QByteArray::fromHex skips the spaces between the bytes.
        if (match.hasMatch())
            frames << Frame { match.captured(1).toLongLong() * 1000000 + match.captured(2).toLongLong(),
                match.captured(3).toInt(nullptr, 16), QByteArray::fromHex(match.captured(5).toLatin1()) };
    }
    return frames;
}

QVector<Frame> readByPythonCan(const QString& path, QString* error)
{
    // Each message prints as "microseconds HEXID hexdata", for example "1700000000500000 70B 01",
    // with absolute times, unlike log2asc.
    const QByteArray out = run(kPython,
        { "-c",
            "import can, sys\n"
            "for m in can.LogReader(sys.argv[1]):\n"
            "    print('%d %X %s' % (round(m.timestamp * 1e6), m.arbitration_id, m.data.hex()))\n",
            path },
        error);
    QVector<Frame> frames;
    for (const QByteArray& text : out.split('\n')) {
        const QList<QByteArray> fields = text.split(' ');
        // The empty piece after the last newline has one field and is skipped. A frame with no
        // data still splits into three fields and parses as zero bytes.
        if (fields.size() == 3)
            frames << Frame { fields[0].toLongLong(), fields[1].toInt(nullptr, 16), QByteArray::fromHex(fields[2]) };
    }
    return frames;
}

QStringList playArguments(const QString& path, const char* format)
{
    return { "--port", "replay:" + path, "--speed", "0", "monitor", "--format", format };
}
}

class tst_OrvelctlReplay : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void logsReadAlikeByEveryTool_data();
    void logsReadAlikeByEveryTool();
    void heightsToCsvInOneCommand();
    void pythonCanLogPlays();
    void badRecordings_data();
    void badRecordings();
    void fileRemovedWhilePlaying();

private:
    // Removed along with the test object. The two paths are set in initTestCase, which QtTest runs
    // before the other slots.
    QTemporaryDir dir_;
    QString simTrace_;
    QString monitorLog_;
};

// A live session with the simulator: its own trace of every frame, and what orvelctl monitor saw.
void tst_OrvelctlReplay::initTestCase()
{
    QVERIFY(dir_.isValid());
    simTrace_ = dir_.filePath("sim.log");
    monitorLog_ = dir_.filePath("monitor.log");
    SimProcess sim;
    const QString port = sim.start({ "--baud", "0", "--trace", simTrace_ });
    QVERIFY2(!port.isEmpty(), qPrintable(sim.stderrText()));
    // With --seconds 1, the monitor's candump stdout is saved as the second recording that the
    // comparison rows read.
    const CtlRun monitor = ctl({ "--port", port, "monitor", "--format", "candump", "--seconds", "1" });
    QVERIFY2(monitor.exitCode == 0, qPrintable(failure(monitor)));
    QFile out(monitorLog_);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(monitor.out);
    out.close();
    const CtlRun get = ctl({ "--port", port, "get" });
    QVERIFY2(get.exitCode == 0, qPrintable(failure(get)));
    QVERIFY(sim.stop());
}

void tst_OrvelctlReplay::logsReadAlikeByEveryTool_data()
{
    QTest::addColumn<QString>("which");
    QTest::newRow("orvel-sim --trace") << "sim";
    QTest::newRow("orvelctl monitor --format candump") << "monitor";
}

// The same frames for can-utils, python-can and the replay, which gives the log back as it was.
void tst_OrvelctlReplay::logsReadAlikeByEveryTool()
{
    QFETCH(QString, which);
    const QString path = which == QLatin1String("sim") ? simTrace_ : monitorLog_;
    const QVector<Frame> written = fromTrace(readTrace(path));
    // Requiring more than 20 frames keeps the comparisons from passing on a near-empty log.
    QVERIFY(written.size() > 20);

    // run() writes error only on failure, so once the first check passes, the same string is still
    // empty for the second reader.
    QString error;
    const QVector<Frame> byLog2asc = readByLog2asc(path, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // log2asc counts time from the first frame, so the written frames are shifted the same way;
    // python-can keeps absolute times.
    QCOMPARE(describe(byLog2asc), describe(relative(written)));
    const QVector<Frame> byPythonCan = readByPythonCan(path, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(describe(byPythonCan), describe(written));

    const CtlRun replay = ctl(playArguments(path, "candump"));
    QVERIFY2(replay.exitCode == 0, qPrintable(failure(replay)));
    // The candump replay must give the file back byte for byte, and its stderr summary must carry
    // the frame count read from the file.
    QCOMPARE(replay.out, readFile(path));
    QVERIFY2(replay.err.contains(QStringLiteral("воспроизведена до конца, кадров: %1").arg(written.size())),
        qPrintable(replay.err));
}

// The recording's heights, each with the time it was recorded at.
void tst_OrvelctlReplay::heightsToCsvInOneCommand()
{
    const CtlRun csv = ctl(playArguments(simTrace_, "csv"));
    QVERIFY2(csv.exitCode == 0, qPrintable(failure(csv)));
    QStringList heights;
    // Keeps time and range_cm (columns 0 and 3) of the rows whose kind column is height; the
    // header row has kind in that column and drops out.
    for (const QString& row : csv.outLines()) {
        if (row.section(',', 1, 1) == QLatin1String("height"))
            heights << row.section(',', 0, 0) + ',' + row.section(',', 3, 3);
    }
    QStringList expected;
    // There is one expected row per 0x70D frame. The range is bytes 2 and 3 big-endian, so 00 64
    // gives 100, and 1700000001250000 us prints as "1700000001.250000". Each such frame needs at
    // least four data bytes.
    for (const SimTraceFrame& f : SimTrace::ofKind(readTrace(simTrace_), 0x70D)) {
        const int range = quint8(f.data[2]) * 256 + quint8(f.data[3]);
        expected << QStringLiteral("%1.%2,%3")
                        .arg(f.timeUs / 1000000)
                        .arg(f.timeUs % 1000000, 6, 10, QLatin1Char('0'))
                        .arg(range);
    }
    QVERIFY(expected.size() > 5);
    QCOMPARE(heights, expected);
    QCOMPARE(csv.outLines().first(), QStringLiteral("time,kind,id,range_cm,speed,snr"));
}

// Standard frames play with their times, whichever way python-can marks them; the forms the sensor
// never sends are skipped and counted.
void tst_OrvelctlReplay::pythonCanLogPlays()
{
    const QString path = dir_.filePath("python.log");
    QString error;
    // First come three standard data frames that should play. Then come an extended frame, a
    // remote frame, a 12-byte CAN FD frame and an error frame that should be skipped. The last
    // frame is marked is_rx=False and must still play.
    run(kPython,
        { "-c",
            "import can, sys\n"
            "w = can.CanutilsLogWriter(sys.argv[1])\n"
            "M = can.Message\n"
            "w(M(timestamp=1700000000.5, arbitration_id=0x70B, is_extended_id=False, data=[1]))\n"
            "w(M(timestamp=1700000000.5, arbitration_id=0x70C, is_extended_id=False, data=[7, 20, 1, 44, 0, 0, 0]))\n"
            "w(M(timestamp=1700000000.75, arbitration_id=0x12345, is_extended_id=True, data=[1, 2]))\n"
            "w(M(timestamp=1700000001.0, arbitration_id=0x123, is_extended_id=False, is_remote_frame=True))\n"
            "w(M(timestamp=1700000001.0, arbitration_id=0x123, is_extended_id=False, is_fd=True, data=[1]*12))\n"
            "w(M(timestamp=1700000001.0, is_error_frame=True))\n"
            "w(M(timestamp=1700000001.25, arbitration_id=0x70D, is_extended_id=False, is_rx=False,"
            " data=[0, 40, 0, 100, 0, 0, 0]))\n"
            "w.stop()\n",
            path },
        &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    const CtlRun candump = ctl(playArguments(path, "candump"));
    QVERIFY2(candump.exitCode == 0, qPrintable(failure(candump)));
    QCOMPARE(candump.outLines(),
        QStringList({ "(1700000000.500000) slcan0 70B#01", "(1700000000.500000) slcan0 70C#0714012C000000",
            "(1700000001.250000) slcan0 70D#00280064000000" }));
    // The four skipped lines are 0x12345 and the error frame as extended identifiers (2), the
    // remote request (1) and the FD frame (1).
    QVERIFY2(candump.err.contains(QStringLiteral("кадров: 3; пропущено строк: 4 (расширенный идентификатор: 2, "
                                                 "удалённый запрос: 1, CAN FD: 1)")),
        qPrintable(candump.err));

    const CtlRun csv = ctl(playArguments(path, "csv"));
    // These follow from the data bytes. 0x70C [7, 20, 1, 44, ...] gives id 7, range 1*256+44 = 300
    // and snr 20. 0x70D [0, 40, 0, 100, ...] gives id 0, range 100 and snr 40.
    QCOMPARE(csv.outLines(),
        QStringList({ "time,kind,id,range_cm,speed,snr", "1700000000.500000,object,7,300,0.00,20",
            "1700000001.250000,height,0,100,0.00,40" }));
}

void tst_OrvelctlReplay::badRecordings_data()
{
    QTest::addColumn<QByteArray>("content"); // null: no such file
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    const QStringList monitor { "--speed", "0", "monitor" };
    // A null QByteArray writes no file, while QByteArray("") below is empty but not null and
    // writes a zero-byte file. Both exit with 4, but with different messages.
    QTest::newRow("missing file") << QByteArray() << monitor << 4
                                  << "cannot read the recording %1: No such file or directory";
    QTest::newRow("empty file") << QByteArray("") << monitor << 4 << "the recording %1 is empty";
    QTest::newRow("malformed lines") << QByteArray("(1.0) can0 70B#00\nnonsense\n(2.0) can0 70B\n(3.0) can0 70B#00\n")
                                     << monitor << 0 << "кадров: 2; нераспознанных строк: 2, первая — строка 2";
    QTest::newRow("a command that needs answers") << QByteArray("(1.0) can0 70B#00\n") << QStringList { "get" } << 2
                                                  << "a recording cannot answer: get needs a sensor";
}

void tst_OrvelctlReplay::badRecordings()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    // The data tag names the file, so each row has its own path, and the missing-file row's path
    // is never written.
    const QString path = dir_.filePath(QStringLiteral("bad-%1.log").arg(QTest::currentDataTag()));
    if (!content.isNull()) {
        // The file is closed on leaving this block, so the bytes are on disk before orvelctl opens
        // it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const CtlRun run = ctl(QStringList { "--port", "replay:" + path } + arguments);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.contains(message.replace(QLatin1String("%1"), path)), qPrintable(failure(run)));
}

// The rows up to where the file went, and a failure that says so.
void tst_OrvelctlReplay::fileRemovedWhilePlaying()
{
    const QString path = dir_.filePath("removed.log");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Two 0x70D frames 30 s apart in recording time, played without the --speed option that
    // playArguments adds.
    file.write("(1700000000.000000) can0 70D#00280064000000\n(1700000030.000000) can0 70D#00280064000000\n");
    file.close();
    // The lambda deletes the file; the checks below need that to happen after the first height row
    // and before the second frame is read.
    const CtlRun run = ctlUntil({ "--port", "replay:" + path, "monitor", "--format", "csv" }, "height",
        [&path](QProcess&) { QFile::remove(path); });
    QCOMPARE(run.exitCode, 1);
    // The CSV header plus the one height row that came before the removal.
    QCOMPARE(run.outLines().size(), 2);
    QVERIFY2(
        run.err.contains(QStringLiteral("orvelctl: the recording %1 stopped after 1 frames: the file was removed or "
                                        "cut short")
                             .arg(path)),
        qPrintable(failure(run)));
}

QTEST_GUILESS_MAIN(tst_OrvelctlReplay)
#include "tst_orvelctl_replay.moc"
