// A recorded trace played through the protocol core, as the window and orvelctl play it.
#include "CandumpTrace.h"
#include "FrameLinkFactory.h"
#include "LogEntryRecorder.h"
#include "ReplayLink.h"
#include "SensorClient.h"
#include "SensorRequests.h"
#include "SystemClock.h"
#include "TestImage.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {
// These are compared verbatim with the recorder's lines; kDropped is written for each request a
// recording cannot send.
const QString kConnected = QStringLiteral("Подключение-Tavik...OK");
const QString kConnectFailed = QStringLiteral("Подключение-Tavik...Ошибка подключения к порту");
const QString kDropped = QStringLiteral("{Запрос не отправлен: запись не отвечает на запросы}");
// Generated frames are stamped with this time plus an offset, so the recorded times can be
// compared exactly.
constexpr qint64 kStartUs = 1700000000000000;

// The protocol core on the test's thread, playing a recording, and what it said.
class Player : public QObject {
public:
    // The speed reaches the client as replaySpeed in the constructor, before play connects.
    explicit Player(double speed)
        : client(SystemClock::instance())
    {
        client.init();
        FrameLinkFactory::Options options;
        options.replaySpeed = speed;
        client.setLinkOptions(options);
        connect(&client, &SensorClient::frameReceived, this, [this](const CanPacket& frame) {
            frames << frame;
            // The first frame starts the clock and records 0.0 through the comma operator; later
            // frames record milliseconds since then.
            arrivalsMs << (clock.isValid() ? clock.nsecsElapsed() / 1e6 : (clock.start(), 0.0));
        });
        connect(&client, &SensorClient::telemetryRecordedAt, this, [this](qint64 timeUs) { stamps << timeUs; });
        connect(&client, &SensorClient::connectedChanged, this, [this](bool on) { connected << on; });
        connect(&client, &SensorClient::requestEnded, this, [this](const RequestResult& r) { results << r; });
        connect(&client, &SensorClient::frameSent, this, [this] { ++framesSent; });
        connect(&client, &SensorClient::traceEnded, this, [this](const TraceReport& r) { report = r; });
        connect(&client, &SensorClient::updateFinished, this, [this](const UpdateResult& r) { update = r; });
    }

    // replayName turns the file path into a port name for connectToPort. connected is never
    // cleared, so each Player plays once and this is true only if connectedChanged(true) is the
    // one signal so far.
    bool play(const QString& path)
    {
        client.connectToPort(ReplayLink::replayName(path), 57600);
        return connected == QList<bool> { true };
    }
    bool waitForEnd()
    {
        // Runs the event loop for up to 30 s until traceEnded has stored a report.
        return QTest::qWaitFor([this] { return report.has_value(); }, 30000);
    }

    SensorClient client;
    LogEntryRecorder log { &client };
    QVector<CanPacket> frames;
    QVector<double> arrivalsMs; // since the first frame
    QElapsedTimer clock;
    QVector<qint64> stamps;
    QList<bool> connected;
    QList<RequestResult> results;
    int framesSent = 0;
    std::optional<TraceReport> report;
    std::optional<UpdateResult> update;
};

QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() ? path : QString();
}

// Heights at the given offsets from kStartUs, in milliseconds.
QByteArray heightsAt(const QVector<int>& offsetsMs)
{
    QByteArray log;
    // Example: offsets {0, 400} give two 0x70D lines at kStartUs and at kStartUs + 400000 µs; one
    // hex digit of the data is k % 10, so neighbouring frames differ.
    for (int k = 0; k < offsetsMs.size(); ++k)
        log += CandumpTrace::formatLine(kStartUs + offsetsMs[k] * 1000LL,
            { 0x70D, 7, QByteArray::fromHex("00640" + QByteArray::number(k % 10) + "C8000000") });
    return log;
}
}

class tst_ReplayLink : public QObject {
    Q_OBJECT
private slots:
    void playsTheRecordingChunkByChunk();
    void keepsTheRecordedPace_data();
    void keepsTheRecordedPace();
    void requestsEndUnansweredWithOneWarning();
    void unplayableFiles_data();
    void unplayableFiles();
    void fileRemovedWhilePlaying();

private:
    // One temporary directory serves the whole test object, including the paths built in
    // unplayableFiles_data.
    QTemporaryDir dir_;
};

// Every frame with its recorded time, telemetry stamped with it, skipped and bad lines counted,
// one line at the end and the connection closed; never more than a few chunks in one pass of the
// event loop.
void tst_ReplayLink::playsTheRecordingChunkByChunk()
{
    QByteArray log = "(1700000000.000000) can0 12345678#00\n(1700000000.000000) can0 123#R\n"
                     "(1700000000.000000) can0 123##100\n(1700000000.000000) can0 garbage\n";
    QVector<CanPacket> written;
    QVector<qint64> heightTimes;
    // Every third frame is 0x60A and the rest are 0x70D, 16667 µs apart; the data embeds 1000 + k
    // in four hex digits, so every frame's bytes differ.
    for (int k = 0; k < 12000; ++k) {
        // Heights, with a status frame that decodes to nothing between them.
        const int id = k % 3 == 2 ? 0x60A : 0x70D;
        const CanPacket frame { id, 7,
            QByteArray::fromHex("0012" + QByteArray::number(1000 + k, 16).rightJustified(4, '0') + "000000") };
        const qint64 timeUs = kStartUs + k * 16667LL;
        log += CandumpTrace::formatLine(timeUs, frame);
        written << frame;
        if (id == 0x70D)
            heightTimes << timeUs;
    }
    const QString path = writeFile(dir_.filePath("chunks.log"), log);

    Player player(0);
    int framesThisPass = 0;
    int mostInOnePass = 0;
    int passesWithFrames = 0;
    // A zero-interval timer fires once per pass of the event loop, so framesThisPass counts the
    // frames delivered between two passes.
    QTimer pass;
    connect(&pass, &QTimer::timeout, [&] {
        passesWithFrames += framesThisPass > 0;
        framesThisPass = 0;
    });
    connect(
        &player.client, &SensorClient::frameReceived, [&] { mostInOnePass = qMax(mostInOnePass, ++framesThisPass); });
    pass.start(0);
    QVERIFY(player.play(path));
    QVERIFY(player.waitForEnd());

    QCOMPARE(player.frames.size(), written.size());
    for (int k = 0; k < written.size(); ++k) {
        QCOMPARE(player.frames[k].id, written[k].id);
        QCOMPARE(player.frames[k].data, written[k].data);
        QCOMPARE(player.frames[k].recordedUs, std::optional<qint64>(kStartUs + k * 16667LL));
    }
    // Only heights are stamped: the 0x60A frames arrive as frames but give no telemetryRecordedAt.
    QCOMPARE(player.stamps, heightTimes);
    QCOMPARE(player.log.lines(),
        QStringList({ kConnected,
            QStringLiteral("{Запись %1 воспроизведена до конца, кадров: 12000; пропущено строк: 3 (расширенный "
                           "идентификатор: 1, удалённый запрос: 1, CAN FD: 1); нераспознанных строк: 1, первая — "
                           "строка 4}")
                .arg(path) }));
    // Reaching the end closes the connection, giving true then false.
    QCOMPARE(player.connected, QList<bool>({ true, false }));
    QCOMPARE(player.report->outcome, TraceReport::Outcome::Played);
    // No pass may carry more than kChunkFrames * kChunksAhead frames, and at least 12000 divided
    // by that product passes must carry frames, so playback returns to the event loop between
    // chunks.
    QVERIFY2(mostInOnePass <= ReplayLink::kChunkFrames * ReplayLink::kChunksAhead,
        qPrintable(QString::number(mostInOnePass)));
    QVERIFY(passesWithFrames >= written.size() / (ReplayLink::kChunkFrames * ReplayLink::kChunksAhead));
}

void tst_ReplayLink::keepsTheRecordedPace_data()
{
    QTest::addColumn<double>("speed");
    QTest::newRow("as recorded") << 1.0;
    QTest::newRow("four times as fast") << 4.0;
}

// No frame comes before its recorded time, divided by the speed, since the first one.
void tst_ReplayLink::keepsTheRecordedPace()
{
    QFETCH(double, speed);
    // A 1 ms gap and a repeated 150 cover close and equal times. Arrivals count from the first
    // frame's arrival and offsets from its recorded time, so at speed 4 the 600 ms frame must come
    // no sooner than 600 / 4 - 1 = 149 ms.
    const QVector<int> offsetsMs { 0, 1, 150, 150, 400, 600 };
    const QString path = writeFile(dir_.filePath("pace.log"), heightsAt(offsetsMs));
    Player player(speed);
    QVERIFY(player.play(path));
    QVERIFY(player.waitForEnd());
    QCOMPARE(player.frames.size(), offsetsMs.size());
    for (int k = 0; k < offsetsMs.size(); ++k)
        QVERIFY2(player.arrivalsMs[k] >= offsetsMs[k] / speed - 1.0,
            qPrintable(QStringLiteral("frame %1 at %2 ms").arg(k).arg(player.arrivalsMs[k])));
}

// A recording cannot answer: a request is not sent, says so once and ends unanswered at once;
// the connection stays.
void tst_ReplayLink::requestsEndUnansweredWithOneWarning()
{
    // The two frames are an hour apart, so the recording stays connected for the whole test.
    const QString path = writeFile(dir_.filePath("long.log"), heightsAt({ 0, 3600 * 1000 }));
    Player player(1);
    QVERIFY(player.play(path));
    QVERIFY(QTest::qWaitFor([&] { return !player.frames.isEmpty(); }));
    // Clearing the log after the first frame leaves only the lines the requests write.
    player.log.clear();

    player.client.request(SensorRequests::readTxMode(0));
    // Checked without running the event loop: the request has ended with NoAnswer by the time
    // request returns.
    QCOMPARE(player.results.size(), 1);
    QCOMPARE(player.results[0].outcome, RequestResult::Outcome::NoAnswer);
    player.client.readAllSettings();
    // readAllSettings adds six more results, each ending at once with its own kDropped line, and
    // nothing is sent.
    QCOMPARE(player.results.size(), 7);
    QCOMPARE(player.log.lines(), QStringList(QVector<QString>(7, kDropped).toList()));
    QCOMPARE(player.framesSent, 0);
    QCOMPARE(player.connected, QList<bool> { true });
    QVERIFY(player.client.isConnected());

    // A firmware update stops at its first request, without waiting for answers that cannot come.
    const QString image = writeFile(dir_.filePath("image.ldr"), TestImage::valid(1024));
    player.log.clear();
    // The update has finished by the time startUpdate returns, with NoAnswer, a single not-sent
    // line and a last log line of kDropped followed by further text; the connection remains.
    QVERIFY(player.client.startUpdate(image));
    QVERIFY(player.update.has_value());
    QCOMPARE(player.update->failure, UpdateResult::Failure::NoAnswer);
    QCOMPARE(player.log.lines().filter(QStringLiteral("Запрос не отправлен")).size(), 1);
    QCOMPARE(player.log.lines().last(), kDropped + QStringLiteral("{ошибка! Нет ответа от устройства!}"));
    QCOMPARE(player.framesSent, 0);
    QVERIFY(player.client.isConnected());
}

void tst_ReplayLink::unplayableFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");
    const QString missing = dir_.filePath("missing.log");
    // Each reason is the whole second log line; the empty-path row expects the message naming the
    // replay:PATH form.
    QTest::newRow("missing")
        << missing << QStringLiteral("{Не удаётся открыть запись %1: No such file or directory}").arg(missing);
    QTest::newRow("directory")
        << dir_.path()
        << QStringLiteral("{Не удаётся открыть запись %1: file to open is a directory}").arg(dir_.path());
    const QString empty = writeFile(dir_.filePath("empty.log"), QByteArray());
    QTest::newRow("empty") << empty << QStringLiteral("{Запись %1 пуста}").arg(empty);
    QTest::newRow("no file named") << QString()
                                   << QStringLiteral("{Не удаётся открыть запись : no file named: replay:PATH}");
}

void tst_ReplayLink::unplayableFiles()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);
    Player player(0);
    // A file that cannot be played fails the connect with kConnectFailed followed by its reason,
    // and one connectedChanged(false).
    QVERIFY(!player.play(path));
    QCOMPARE(player.log.lines(), QStringList({ kConnectFailed, reason }));
    QCOMPARE(player.connected, QList<bool> { false });
}

void tst_ReplayLink::fileRemovedWhilePlaying()
{
    // Frames 400 ms apart at speed 1 leave time to remove the file after the first frame and
    // before the last. The report must then be Vanished with fewer than four frames played, and
    // the last log line carries the path and the count of frames that arrived.
    const QString path = writeFile(dir_.filePath("removed.log"), heightsAt({ 0, 400, 800, 1200 }));
    Player player(1);
    QVERIFY(player.play(path));
    QVERIFY(QTest::qWaitFor([&] { return !player.frames.isEmpty(); }));
    QVERIFY(QFile::remove(path));
    QVERIFY(player.waitForEnd());
    QCOMPARE(player.report->outcome, TraceReport::Outcome::Vanished);
    QVERIFY(player.frames.size() < 4);
    QCOMPARE(player.log.lines().last(),
        QStringLiteral("{Запись %1 прервана: файл удалён или укорочен; кадров: %2}")
            .arg(path)
            .arg(player.frames.size()));
    QCOMPARE(player.connected, QList<bool>({ true, false }));
}

QTEST_GUILESS_MAIN(tst_ReplayLink)
#include "tst_replaylink.moc"
