// Golden runs of the protocol client against orvel-sim: the log entries (text, new-line flag and
// colour, in order) and the frames the tool put on the wire are compared with files recorded from
// the client as it is. They guard the client's contract through a rewrite of its insides.
//
// ORVEL_GOLDEN_RECORD=1 rewrites the files in tests/protocol/golden/ instead of comparing.
#include "OrvelProtocol.h"
#include "QueuedSpy.h"
#include "SimLink.h"
#include "TestImage.h"

#include <QtTest>

#include <atomic>
#include <csignal>
#include <functional>

namespace {
const QString kGoldenDir = QStringLiteral(ORVEL_GOLDEN_DIR);
const QString kDisconnected = QStringLiteral("Отключение-Tavik...");
const QString kOk = QStringLiteral("ОК");
constexpr int kWaitMs = 60000;
// Once one wait has failed, the run is off its script: the rest only need to show how.
constexpr int kWaitAfterStallMs = 2000;

const QStringList kQuiet { "--baud", "0", "--rate", "0", "--answer-ms", "0" };
const QStringList kUpdater = kQuiet + QStringList { "--erase-ms", "250" };
// The unplug row cuts the full update of the same image short.
const QString kFullUpdate = QStringLiteral("update-64KiB");
constexpr int kFullUpdateSize = 64 * 1024;
const QString kUnplugged = QStringLiteral("unplug-mid-update");
constexpr int kAttempts = 3;

bool recording()
{
    return qgetenv("ORVEL_GOLDEN_RECORD") == "1";
}

QString colourName(const QColor& color)
{
    switch (color.rgba()) {
    case 0xFFFFFFFF:
        return QStringLiteral("white");
    case 0xFF00FF00:
        return QStringLiteral("green");
    case 0xFFFF0000:
        return QStringLiteral("red");
    default:
        return color.isValid() ? color.name(QColor::HexArgb) : QStringLiteral("invalid");
    }
}

// One entry a line: control characters (the set-up bytes and the TxByte text carry CRs) as escapes.
QString escaped(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        if (c == '\\')
            out += QStringLiteral("\\\\");
        else if (c == '\r')
            out += QStringLiteral("\\r");
        else if (c == '\n')
            out += QStringLiteral("\\n");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QChar('0'));
        else
            out += c;
    }
    return out;
}

// The line as written to the serial port: "t", identifier, length, data digits, CR.
int slcanLength(const SimTraceFrame& frame)
{
    return 6 + 2 * frame.data.size();
}

bool isStatusPoll(const SimTraceFrame& frame)
{
    return frame.kind() == OrvelProtocol::kUpdaterRequest && !frame.data.isEmpty()
        && quint8(frame.data.at(0)) == OrvelProtocol::kUpdrStatus;
}

// The frames as "id#data". How often the erase is polled depends on the machine's speed, so a run
// of equal status polls is written once, marked as a run.
QStringList frameLines(const QVector<SimTraceFrame>& frames)
{
    QStringList lines;
    QString previous;
    for (const SimTraceFrame& frame : frames) {
        QString line = QStringLiteral("%1#%2")
                           .arg(frame.id, 3, 16, QChar('0'))
                           .arg(QString::fromLatin1(frame.data.toHex()))
                           .toUpper();
        if (isStatusPoll(frame)) {
            if (line == previous)
                continue;
            previous = line;
            line += QStringLiteral(" (1 or more)");
        } else {
            previous.clear();
        }
        lines << line;
    }
    return lines;
}

const QString kLogSection = QStringLiteral("[log]");
const QString kFramesSection = QStringLiteral("[frames from the tool]");
const QString kOutsideSection = QStringLiteral("[bytes written outside the traced frames]");

QStringList section(const QStringList& golden, const QString& name)
{
    const int start = golden.indexOf(name);
    if (start < 0)
        return {};
    int end = start + 1;
    while (end < golden.size() && !golden.at(end).startsWith('['))
        ++end;
    return golden.mid(start + 1, end - start - 1);
}

QString goldenPath(const QString& name)
{
    return kGoldenDir + '/' + name + ".txt";
}

bool readGolden(const QString& name, QStringList* lines)
{
    QFile file(goldenPath(name));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *lines = QString::fromUtf8(file.readAll()).split('\n');
    if (!lines->isEmpty() && lines->last().isEmpty())
        lines->removeLast();
    return true;
}

bool writeGolden(const QString& name, const QStringList& lines)
{
    QDir().mkpath(kGoldenDir);
    QFile file(goldenPath(name));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write((lines.join('\n') + '\n').toUtf8()) > 0;
}

// The first differing line with a few lines around it, quoted so that trailing spaces show.
QString firstDifference(const QString& name, const QStringList& expected, const QStringList& actual)
{
    constexpr int kContext = 3;
    int k = 0;
    while (k < expected.size() && k < actual.size() && expected.at(k) == actual.at(k))
        ++k;
    const auto quoted = [](const QStringList& lines, int from, int to) {
        QString out;
        for (int n = qMax(from, 0); n < qMin(to, lines.size()); ++n)
            out += QStringLiteral("    %1: \"%2\"\n").arg(n + 1, 5).arg(lines.at(n));
        return out;
    };
    return QStringLiteral("%1 differs from the run at line %2 (golden %3 lines, run %4 lines)\n")
               .arg(goldenPath(name))
               .arg(k + 1)
               .arg(expected.size())
               .arg(actual.size())
        + quoted(expected, k - kContext, k) + QStringLiteral("  golden:\n") + quoted(expected, k, k + kContext + 1)
        + QStringLiteral("  run:\n") + quoted(actual, k, k + kContext + 1);
}

// Runs `action` in the client's thread, once, at the first log entry with `text`: before the
// request that the entry announces has gone out.
class AtLogEntry {
public:
    AtLogEntry(SerialTopTavik* client, const QString& text, std::function<void()> action)
    {
        connection_ = QObject::connect(
            client, &SerialTopTavik::appendLog, client,
            [=](QString s, bool, QColor) {
                if (s == text && !done_.exchange(true))
                    action();
            },
            Qt::DirectConnection);
    }
    ~AtLogEntry() { QObject::disconnect(connection_); }
    AtLogEntry(const AtLogEntry&) = delete;
    AtLogEntry& operator=(const AtLogEntry&) = delete;

private:
    QMetaObject::Connection connection_;
    std::atomic<bool> done_ { false };
};

// Runs `action` in the client's thread, once, when the programming stage reports `percent` or more;
// the update goes on only after the action.
class AtProgrammingPercent {
public:
    AtProgrammingPercent(SerialTopTavik* client, int percent, std::function<void()> action)
    {
        connection_ = QObject::connect(
            client, &SerialTopTavik::progressChanged, client,
            [=](int value) {
                // The erase stage ends with 100; the programming stage counts from 0 after it.
                if (value == 100)
                    programming_ = true;
                else if (programming_ && value >= percent && !done_.exchange(true))
                    action();
            },
            Qt::DirectConnection);
    }
    ~AtProgrammingPercent() { QObject::disconnect(connection_); }
    AtProgrammingPercent(const AtProgrammingPercent&) = delete;
    AtProgrammingPercent& operator=(const AtProgrammingPercent&) = delete;

    bool done() const { return done_; }

private:
    QMetaObject::Connection connection_;
    bool programming_ = false; // the client's thread only
    std::atomic<bool> done_ { false };
};

// Every appendLog call as "N|A colour|text", and the bytes the client wrote, collected in the
// test's thread.
class ClientRecord : public QObject {
public:
    explicit ClientRecord(SerialTopTavik* client)
    {
        connect(client, &SerialTopTavik::appendLog, this, [this](QString s, bool newLine, QColor color) {
            entries << QString(newLine ? "N " : "A ") + colourName(color) + '|' + escaped(s);
            if (!newLine && s == kOk && colourName(color) == "green")
                ++oks;
        });
        connect(client, &SerialTopTavik::increaseTxCount, this, [this](int count) { bytesWritten += count; });
        connect(client, &SerialTopTavik::connectedChanged, this, [this](bool state) { connected = state; });
        connect(client, &SerialTopTavik::busyChanged, this, [this](bool state) { busyEnds += state ? 0 : 1; });
    }

    QStringList entries;
    int oks = 0;
    qint64 bytesWritten = 0;
    bool connected = false;
    int busyEnds = 0;
};

// One golden run: the simulator started with the row's arguments, the client not yet connected.
class GoldenRun {
public:
    explicit GoldenRun(const QStringList& simArguments)
        : link_(simArguments, false)
        , record_(link_.client())
        , port_(link_.sim().portName())
    {
    }

    bool isReady() const { return link_.isReady(); }
    SimLink& link() { return link_; }
    SerialTopTavik* client() const { return link_.client(); }
    const QStringList& stalls() const { return stalls_; }

    bool connect() { return link_.connectClient(); }

    // Waits for `done`; a wait that runs out is noted rather than ending the run, so that a client
    // off its script still shows where in the comparison.
    void await(const QString& what, const std::function<bool()>& done)
    {
        if (!QTest::qWaitFor(done, stalls_.isEmpty() ? kWaitMs : kWaitAfterStallMs))
            stalls_ << QStringLiteral("waited in vain for %1").arg(what);
    }
    void awaitLine(const QString& line, int occurrences = 1)
    {
        await('"' + line + '"', [&] { return link_.log().lines().count(line) >= occurrences; });
    }
    // `count` answered requests, counted by their "ОК" marks.
    void awaitOks(int count)
    {
        await(QStringLiteral("%1 answered requests").arg(count), [&] { return record_.oks >= count; });
    }
    void awaitUpdatesEnded(int count)
    {
        await(QStringLiteral("%1 ended updates").arg(count), [&] { return record_.busyEnds >= count; });
    }
    // The client drops the link itself: its entry comes before the signal, which settles the state.
    void awaitDisconnected()
    {
        await(QStringLiteral("the client to disconnect"), [&] { return !record_.connected; });
    }

    // A file in the run's directory; its path and time stamp are told apart from the run's content.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = link_.dir() + '/' + name;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            return QString();
        file.close();
        placeholders_ << qMakePair(QFileInfo(path).lastModified().toString(Qt::TextDate), QStringLiteral("<mtime>"));
        return path;
    }
    QString missingFile(const QString& name) const { return link_.dir() + '/' + name; }

    // Ends the run: a client still connected is disconnected, as its entry shows; then the
    // simulator is stopped and its trace read.
    void finish()
    {
        if (record_.connected) {
            const int before = link_.log().lines().count(kDisconnected);
            client()->DisconnectFromPort();
            awaitLine(kDisconnected, before + 1);
        }
        entries_ = record_.entries;
        bytesWritten_ = record_.bytesWritten;
        frames_ = link_.requests();
    }

    const QVector<SimTraceFrame>& frames() const { return frames_; }

    // The golden text; machine-dependent parts (port, directory, file times) as placeholders.
    QStringList text(bool withFrames) const
    {
        QStringList lines { kLogSection };
        lines << entries_;
        if (withFrames) {
            qint64 framed = 0;
            for (const SimTraceFrame& frame : frames_)
                framed += slcanLength(frame);
            lines << kFramesSection << frameLines(frames_) << kOutsideSection
                  << QString::number(bytesWritten_ - framed);
        }
        QStringList normalised;
        for (QString line : lines)
            normalised << normalise(line);
        return normalised;
    }

private:
    QString normalise(QString line) const
    {
        line.replace(port_, QStringLiteral("<port>"));
        // The loss message names the port as Qt does, without "/dev/".
        const QString portName = QString(port_).remove(QRegularExpression(QStringLiteral("^/dev/")));
        line.replace(QRegularExpression(QRegularExpression::escape(portName) + QStringLiteral("(?!\\d)")),
            QStringLiteral("<port-name>"));
        line.replace(link_.dir(), QStringLiteral("<dir>"));
        for (const auto& placeholder : placeholders_)
            line.replace(placeholder.first, placeholder.second);
        return line;
    }

    SimLink link_;
    ClientRecord record_;
    const QString port_;
    QStringList stalls_;
    QList<QPair<QString, QString>> placeholders_;
    QStringList entries_;
    qint64 bytesWritten_ = 0;
    QVector<SimTraceFrame> frames_;
};

using Scenario = std::function<void(GoldenRun&)>;

// Connects, or ends the scenario as failed.
#define CONNECT(run) QVERIFY2((run).connect(), qPrintable((run).link().sim().stderrText()))

void connectAndReadAll(GoldenRun& run)
{
    CONNECT(run);
    run.client()->getALlSettings();
    run.awaitOks(6);
}

Scenario update(int size)
{
    return [size](GoldenRun& run) {
        CONNECT(run);
        const QString image = run.writeFile(QStringLiteral("image-%1.bin").arg(size), TestImage::valid(size));
        QVERIFY(!image.isEmpty());
        run.client()->firmwareUpdate(image);
        run.awaitUpdatesEnded(1);
    };
}

void setEverything(GoldenRun& run)
{
    // Set before connecting, so that the adapter set-up shows in the log too.
    run.client()->SetLogTxByteEn(1);
    CONNECT(run);
    SerialTopTavik* client = run.client();
    const QList<std::function<void()>> requests {
        [=] { client->setStateMeasEn(false); },
        [=] { client->setStateMeasEn(true); },
        [=] { client->setTxMode(0); },
        [=] { client->setTxMode(2); },
        [=] { client->setSensitivity(7); },
        [=] { client->setSensitivity(300); },
        [=] { client->setSensitivity(-1); },
        [=] { client->setThresholdDistLow(1000); },
        [=] { client->setThresholdDistLow(0x12345678); },
        // The sensor takes the low 4 bits, 10, and listens there from the next request on.
        [=] { client->setSensorId(26); },
        [=] {
            client->CheckSensorId(10);
            client->saveSettings();
        },
    };
    // One at a time: a request issued while another waits would be queued instead.
    for (int k = 0; k < requests.size(); ++k) {
        requests.at(k)();
        run.awaitOks(k + 1);
    }
}

void lateAnswers(GoldenRun& run)
{
    // Each answer comes after the timeout, during the resend's wait, and ends it; the resend's own
    // answer follows a second later with nothing waiting. The next request goes out after that
    // one, so that a late answer never meets a request's timeout.
    CONNECT(run);
    QueuedSpy answers(run.client(), &SerialTopTavik::rcv_Pack);
    SerialTopTavik* client = run.client();
    const QList<std::function<void()>> requests {
        [=] { client->getTxMode(); },
        [=] { client->getSensitivity(); },
        [=] { client->setThresholdDistLow(500); },
    };
    for (int k = 0; k < requests.size(); ++k) {
        requests.at(k)();
        run.awaitOks(k + 1);
        run.await(QStringLiteral("the late answer to the resend"), [&] { return answers.count() >= 2 * (k + 1); });
    }
}

void rxByteLog(GoldenRun& run)
{
    // A silent adapter and no telemetry: a read brings one answer line, as the sensor wrote it.
    run.client()->SetLogRxByteEn(1);
    CONNECT(run);
    run.client()->getTxMode();
    run.awaitOks(1);
    run.client()->getFirmwareRevision();
    run.awaitOks(2);
}

void queueWhileOneWaits(GoldenRun& run)
{
    CONNECT(run);
    SerialTopTavik* client = run.client();
    // Issued as the window would, from outside, while the read waits for its answer.
    AtLogEntry issue(client, QStringLiteral("Чтение режима излучения... "), [client] {
        QMetaObject::invokeMethod(client, "getSensitivity", Qt::QueuedConnection);
        QMetaObject::invokeMethod(client, "getStateMeasEn", Qt::QueuedConnection);
        QMetaObject::invokeMethod(client, "getThresholdDistLow", Qt::QueuedConnection);
    });
    client->getTxMode();
    run.awaitOks(4);
}

void updateWhileAnotherRuns(GoldenRun& run)
{
    CONNECT(run);
    SerialTopTavik* client = run.client();
    const QString first = run.writeFile(QStringLiteral("first.bin"), TestImage::valid(240));
    const QString second = run.writeFile(QStringLiteral("second.bin"), TestImage::valid(128));
    QVERIFY(!first.isEmpty() && !second.isEmpty());
    // The operator starts the second update while the first one's mode request waits.
    AtLogEntry start(client, QStringLiteral("Перевод радара в режим программирования... "), [client, second] {
        QMetaObject::invokeMethod(client, "firmwareUpdate", Qt::QueuedConnection, Q_ARG(QString, second));
    });
    client->firmwareUpdate(first);
    // The second is refused with a log line and sends nothing; the first runs to its end.
    run.awaitUpdatesEnded(1);
}

void unplugMidUpdate(GoldenRun& run)
{
    CONNECT(run);
    const QString image = run.writeFile(QStringLiteral("image-65536.bin"), TestImage::valid(kFullUpdateSize));
    QVERIFY(!image.isEmpty());
    const qint64 simulator = run.link().sim().pid();
    AtProgrammingPercent unplug(run.client(), 30, [simulator] { ::kill(pid_t(simulator), SIGKILL); });
    run.client()->firmwareUpdate(image);
    run.awaitUpdatesEnded(1);
    run.awaitDisconnected();
    QVERIFY(unplug.done());
}

// The frames a run traced up to the unplug are where the full update of the same image was then;
// empty when so, else what is wrong.
QString unpluggedFramesProblem(const QVector<SimTraceFrame>& frames, const QString& fullUpdate, int imageSize)
{
    QStringList full;
    if (!readGolden(fullUpdate, &full))
        return "no golden run " + goldenPath(fullUpdate);
    full = section(full, kFramesSection);
    const QStringList cut = frameLines(frames);
    if (cut.size() >= full.size())
        return QStringLiteral("%1 frames up to the unplug, not fewer than the %2 of the full update")
            .arg(cut.size())
            .arg(full.size());
    const QStringList fullUpToCut = full.mid(0, cut.size());
    if (cut != fullUpToCut)
        return "the frames up to the unplug are no prefix of the full update's: "
            + firstDifference(fullUpdate, fullUpToCut, cut);
    qint64 programmed = 0;
    for (const SimTraceFrame& frame : frames) {
        if (frame.kind() == OrvelProtocol::kUpdaterRequest && frame.data.startsWith(char(OrvelProtocol::kUpdrData)))
            programmed += frame.data.size() - 1;
    }
    if (programmed * 100 < qint64(imageSize) * 30)
        return QStringLiteral("only %1 bytes programmed before the unplug").arg(programmed);
    return QString();
}

// What the machine's timing may change in a run, which no golden run can foresee: the client's
// answer timeout is fixed at a second, so a machine that stalls longer makes it resend; and the
// terminal may, rarely, hand one answer line over in two reads, each logged.
QString timingMarks(const QStringList& text)
{
    return QStringLiteral("%1 resends, %2 reads")
        .arg(text.filter(QStringLiteral("|Повторная отправка")).size())
        .arg(text.filter(QStringLiteral("|RxByte:")).size());
}

// One run of a row: its golden text, and what went wrong on the way (waits in vain, bad frames).
void runOnce(const QString& name, const QStringList& simulator, const Scenario& scenario, QStringList* text,
    QStringList* problems)
{
    GoldenRun run(simulator);
    QVERIFY2(run.isReady(), qPrintable(run.link().sim().stderrText()));
    scenario(run);
    if (QTest::currentTestFailed())
        return;
    run.finish();
    *problems = run.stalls();
    if (name != kUnplugged) {
        *text = run.text(true);
        return;
    }
    // Where the frames stop depends on the moment: they are checked against the full update.
    const QString framesProblem = unpluggedFramesProblem(run.frames(), kFullUpdate, kFullUpdateSize);
    if (!framesProblem.isEmpty())
        *problems << framesProblem;
    *text = run.text(false);
    *text << kFramesSection.chopped(1) + QStringLiteral(": a prefix of those of ") + kFullUpdate + ']';
}
}

Q_DECLARE_METATYPE(Scenario)

class tst_Golden : public QObject {
    Q_OBJECT
private slots:
    void golden_data();
    void golden();
};

void tst_Golden::golden_data()
{
    QTest::addColumn<QStringList>("simulator");
    QTest::addColumn<Scenario>("scenario");

    // The row's name is its golden file's name.
    QTest::newRow("connect-get-all") << kQuiet << Scenario(connectAndReadAll);
    QTest::newRow("set-all-txbyte-log") << kQuiet << Scenario(setEverything);
    QTest::newRow("sensor-id-19-read") << kQuiet + QStringList { "--address", "3" } << Scenario([](GoldenRun& run) {
        run.client()->CheckSensorId(19);
        CONNECT(run);
        run.client()->getTxMode();
        run.awaitOks(1);
    });
    QTest::newRow("test-cmd") << kQuiet << Scenario([](GoldenRun& run) {
        CONNECT(run);
        QueuedSpy answers(run.client(), &SerialTopTavik::rcv_Pack);
        run.client()->testCMD();
        run.await(QStringLiteral("the key's answer"), [&] { return !answers.isEmpty(); });
    });
    QTest::newRow("update-240") << kUpdater << update(240);
    QTest::newRow("update-132") << kUpdater << update(132);
    QTest::newRow("update-128") << kUpdater << update(128);
    QTest::newRow(qPrintable(kFullUpdate)) << kUpdater << update(kFullUpdateSize);
    QTest::newRow("update-missing-file") << kUpdater << Scenario([](GoldenRun& run) {
        CONNECT(run);
        run.client()->firmwareUpdate(run.missingFile(QStringLiteral("missing.bin")));
        run.awaitUpdatesEnded(1);
    });
    QTest::newRow("update-bad-checksum") << kUpdater << Scenario([](GoldenRun& run) {
        CONNECT(run);
        QByteArray image = TestImage::valid(240);
        image[10] = char(image.at(10) ^ 0x01);
        const QString path = run.writeFile(QStringLiteral("bad.bin"), image);
        QVERIFY(!path.isEmpty());
        run.client()->firmwareUpdate(path);
        run.awaitUpdatesEnded(1);
    });
    QTest::newRow("mute-sensor") << kQuiet + QStringList { "--mute" } << Scenario([](GoldenRun& run) {
        CONNECT(run);
        run.client()->getTxMode();
        run.awaitDisconnected();
    });
    // Late by half the timeout: far from both the timeout and the resend's timeout.
    QTest::newRow("late-answers") << kQuiet + QStringList { "--late-ms", "1500" } << Scenario(lateAnswers);
    QTest::newRow("drop-first-2") << kQuiet + QStringList { "--drop-first", "2" } << Scenario(connectAndReadAll);
    // Telemetry and junk on the line: the log carries no received bytes, so it stays the same.
    QTest::newRow("garbage-with-telemetry") << QStringList { "--baud", "0", "--rate", "20", "--answer-ms", "0",
        "--garbage", "--seed", "3" } << Scenario(connectAndReadAll);
    QTest::newRow("replies-lawicel") << kQuiet + QStringList { "--replies", "lawicel" } << Scenario(connectAndReadAll);
    QTest::newRow("replies-cr") << kQuiet + QStringList { "--replies", "cr" } << Scenario(connectAndReadAll);
    QTest::newRow("replies-silent") << kQuiet + QStringList { "--replies", "silent" } << Scenario(connectAndReadAll);
    QTest::newRow("rxbyte-log-silent-adapter") << kQuiet + QStringList { "--replies", "silent" } << Scenario(rxByteLog);
    QTest::newRow(qPrintable(kUnplugged)) << kUpdater << Scenario(unplugMidUpdate);
    QTest::newRow("queue-three-while-one-waits") << kQuiet << Scenario(queueWhileOneWaits);
    QTest::newRow("update-while-another-runs") << kUpdater << Scenario(updateWhileAnotherRuns);
}

void tst_Golden::golden()
{
    QFETCH(QStringList, simulator);
    QFETCH(Scenario, scenario);
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    QStringList expected;
    if (!recording()) {
        QVERIFY2(readGolden(name, &expected),
            qPrintable(QStringLiteral("no golden run %1; record with ORVEL_GOLDEN_RECORD=1").arg(goldenPath(name))));
    }
    QStringList previous;
    QStringList problems;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        QStringList actual;
        problems.clear();
        runOnce(name, simulator, scenario, &actual, &problems);
        if (QTest::currentTestFailed())
            return;
        if (recording()) {
            // Only a run that a second one repeats is recorded, so a stalled machine is not.
            if (problems.isEmpty() && actual == previous) {
                QVERIFY2(writeGolden(name, actual), qPrintable("cannot write " + goldenPath(name)));
                qInfo("recorded %s", qPrintable(goldenPath(name)));
                return;
            }
            previous = problems.isEmpty() ? actual : QStringList();
            continue;
        }
        if (actual == expected && problems.isEmpty())
            return;
        if (attempt < kAttempts && timingMarks(actual) != timingMarks(expected)) {
            qWarning("run %d: %s instead of %s, as a stalled machine makes them; again", attempt,
                qPrintable(timingMarks(actual)), qPrintable(timingMarks(expected)));
            continue;
        }
        if (actual != expected)
            problems.prepend(firstDifference(name, expected, actual));
        QFAIL(qPrintable(problems.join('\n')));
    }
    QFAIL(qPrintable(
        QStringLiteral("no two runs of %1 in a row agreed; nothing recorded\n").arg(name) + problems.join('\n')));
}

QTEST_GUILESS_MAIN(tst_Golden)
#include "tst_golden.moc"
