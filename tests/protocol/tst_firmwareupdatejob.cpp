/*
 * Runs the firmware update procedure against VirtualSensor, whose virtual clock lets erase waits,
 * resend timeouts and aborts be checked to the millisecond without real delays. UpdateWatch
 * records what the client reports: each start, each stage with its entry time, progress per stage,
 * and the final UpdateResult. It can also fire one hook at a chosen stage and percent, which the
 * tests use to mute the link, abort, or change the file mid-run. describe and updaterSequence turn
 * results and the updater requests the simulator saw into compact text. Each test then ends in a
 * few exact comparisons of result, log, request sequence and programmed image.
 */
#include "FirmwareImage.h"
#include "OrvelProtocol.h"
#include "SensorRequests.h"
#include "TestImage.h"
#include "VirtualSensor.h"

#include <QSignalSpy>
#include <QtEndian>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <utility>

using namespace OrvelProtocol;
using SimFrame = SimulatedSensorLink::SimFrame;

namespace {
// The engine's give-up line after the last unanswered attempt. kFailedNoAnswer is the disconnect
// line that follows it.
const QString kNoAnswerLine = QStringLiteral("{Нет ответа от устройства!}");
const QString kFailedNoAnswer = QStringLiteral("Отключение-Tavik...{ошибка! Нет ответа от устройства!}");
const QString kRevisionRead = QStringLiteral("Чтение версии ПО... ");
const QString kFlashCheck = QStringLiteral("Проверка доступа и ID микросхемы FLASH... ");
const QString kErase = QStringLiteral("Cтирание текущего ПО... ");
const QString kProgramming = QStringLiteral("Программирование... ");
const QString kFlag = QStringLiteral("Запись флага прошивки...");
const QString kFileCheck = QStringLiteral("Проверка данных файла... ");
// The file check ends in a Latin OK, while the later stage lines end in a Cyrillic ОК. The two
// look alike, so they must not be swapped.
const QString kFileChecked = kFileCheck + "[OK]";

// The lines of a successful run after the file information.
const QStringList kSucceeded { kFileChecked, kRevisionRead + "[ОК]", "Запись ключа для программирования... [ОК]",
    "Перевод радара в режим программирования... [ОК]", kFlashCheck + "[ОК]", kErase + "[ОК]", kProgramming + "[ОК]",
    kFlag };

// Resend lines count from 1 to 3, after the first attempt.
QString resend(int k)
{
    return QStringLiteral("Повторная отправка (%1 из 3)...").arg(k);
}

// A request's line as the engine logs it while the device stays mute: four attempts, then the give-up.
QStringList mute(const QString& message)
{
    // Before each of the four attempts the request's message is logged again, so the pattern is:
    // message, resend 1, message, resend 2, message, resend 3, message, then the give-up line.
    return { message, resend(1), message, resend(2), message, resend(3), message, kNoAnswerLine };
}

// The banner and the file information that open every run.
QStringList opening(const QString& path)
{
    // Reads the size and modification time from the file itself, so it must be called after
    // writeFile and before anything changes the file.
    const QFileInfo info(path);
    return { QString(59, '*'), QStringLiteral("Обновление ПО"), QStringLiteral("Файл прошивки \"%1\"").arg(path),
        QStringLiteral("Размер %1 байт").arg(info.size()),
        QStringLiteral("Изменен %1").arg(info.lastModified().toString(Qt::TextDate)) };
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    // A failed open or a short write ends the whole test run at once, instead of letting a later
    // comparison fail for an unrelated reason.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QString stageName(UpdateStage stage)
{
    // Indexed by the enum's integer value, so the names must follow UpdateStage's declaration
    // order.
    static const char* const names[] = { "CheckingFile", "Unlocking", "Erasing", "Programming", "Finalising" };
    return QString::fromLatin1(names[int(stage)]);
}

// "Failed Programming FileChanged: <reason>": the typed result in one comparable text.
QString describe(const UpdateResult& result)
{
    // Both arrays are indexed by the enums' integer values, so each must follow its enum's
    // declaration order. The reason is added only when it is not empty.
    static const char* const outcomes[] = { "Succeeded", "Failed", "Aborted" };
    static const char* const failures[] = { "None", "FileMissing", "FileUnreadable", "ImageInvalid", "NoAnswer",
        "LinkLost", "FlashNotReady", "EraseTimeout", "FileReadError", "FileChanged", "BlockAmbiguous", "ImageRefused" };
    QString text = QStringLiteral("%1 %2 %3")
                       .arg(outcomes[int(result.outcome)], stageName(result.stage), failures[int(result.failure)]);
    if (!result.reason.isEmpty())
        text += ": " + result.reason;
    return text;
}

// The updater requests as the sensor saw them: "H<offset>" per header, "D<dlc>" per data request,
// "S" per start request, in runs like "D7x20"; other requests by their code, the key as "key".
QString updaterSequence(const QVector<SimFrame>& frames, bool programmingOnly)
{
    // Builds one token per request. A header becomes H plus the little-endian 32-bit offset after
    // the code byte. A data request becomes D plus its whole length including the code, so a
    // 6-byte chunk is D7 and an empty chunk is D1. A start becomes S. With programmingOnly set,
    // all other requests are dropped; otherwise each appears as "key" if it equals the programming
    // key, or as its code in hex.
    QStringList items;
    for (const SimFrame& seen : frames) {
        const QByteArray& data = seen.frame.data;
        const quint8 code = quint8(data.at(0));
        if (code == kUpdrHeader)
            items << QStringLiteral("H%1").arg(qFromLittleEndian<quint32>(data.constData() + 1));
        else if (code == kUpdrData)
            items << QStringLiteral("D%1").arg(data.size());
        else if (code == kUpdrStartProg)
            items << QStringLiteral("S");
        else if (!programmingOnly)
            items << (data == programmingKey() ? QStringLiteral("key") : QString::number(code, 16));
    }
    // Merges equal neighbours. For example, H0 followed by twenty D7 and an S gives "H0 D7x20 S".
    // Only adjacent repeats merge, so "D7 D3 D7" stays three tokens.
    QStringList runs;
    for (int k = 0; k < items.size();) {
        int n = 1;
        while (k + n < items.size() && items[k + n] == items[k])
            ++n;
        runs << (n > 1 ? QStringLiteral("%1x%2").arg(items[k]).arg(n) : items[k]);
        k += n;
    }
    return runs.join(' ');
}

int countOf(const QVector<SimFrame>& frames, quint8 code)
{
    // Counts requests by their first data byte, the code.
    return int(std::count_if(
        frames.begin(), frames.end(), [code](const SimFrame& seen) { return quint8(seen.frame.data.at(0)) == code; }));
}

qint64 firstTimeMs(const QVector<SimFrame>& frames, quint8 code)
{
    // Returns the first matching request's time in whole milliseconds, truncating microseconds, or
    // -1 if no such request was seen.
    for (const SimFrame& seen : frames) {
        if (quint8(seen.frame.data.at(0)) == code)
            return seen.timeUs / 1000;
    }
    return -1;
}

// The updater requests the tool handed to the link, and the answers the simulator sent back.
int updaterRequestsSent(const SimulatedSensorLink& link)
{
    // Counted on the link's sending side, so it reflects what the tool handed over, independent of
    // what the simulator saw.
    const auto& frames = link.sentFrames();
    return int(std::count_if(frames.begin(), frames.end(),
        [](const SimulatedSensorLink::SentFrame& sent) { return classOf(sent.frame.id) == kUpdaterRequest; }));
}

int updaterAnswers(const SimulatedSensorLink& link)
{
    // Counts only frames from the simulator of the updater-response class. Together with
    // updaterRequestsSent, it shows how many transactions are still open.
    const auto& frames = link.simFrames();
    return int(std::count_if(frames.begin(), frames.end(),
        [](const SimFrame& seen) { return !seen.fromTool && classOf(seen.frame.id) == kUpdaterResponse; }));
}

// What the core tells about the update, with the virtual times of the stages.
class UpdateWatch : public QObject {
public:
    explicit UpdateWatch(VirtualSensor& sensor)
    {
        // Times come from the virtual clock, so stage entry times and durations are exact and
        // repeatable.
        SensorClient* client = &sensor.client();
        VirtualClock* clock = &sensor.clock();
        connect(client, &SensorClient::updateStarted, this, [this] { ++started; });
        connect(client, &SensorClient::updateStageChanged, this, [this, clock](UpdateStage entered) {
            // The stage is stored before the hook runs, so reached() sees the stage just entered,
            // which has no progress yet.
            stage = entered;
            stageEnteredMs[entered] = clock->nowMs();
            runHook();
        });
        connect(client, &SensorClient::updateProgress, this, [this](int percent) {
            progress << percent;
            // Filed under the current stage, which is the last one announced by
            // updateStageChanged.
            progressIn[stage] << percent;
            runHook();
        });
        connect(client, &SensorClient::updateFinished, this, [this, clock](const UpdateResult& result) {
            results << result;
            // One entry per finished run. A test that starts a second run on the same watch clears
            // this list first.
            finishedAtMs = clock->nowMs();
        });
    }

    bool finished() const { return !results.isEmpty(); }
    // Runs `action` once, right when the run reaches the point: before its next request goes out.
    void when(UpdateStage atStage, int percent, std::function<void()> action)
    {
        // Replaces any earlier hook, so only one can be pending.
        hookStage_ = atStage;
        hookPercent_ = percent;
        hook_ = std::move(action);
    }
    // In `atStage`, at its entry (percent < 0) or once its progress reached `percent`.
    bool reached(UpdateStage atStage, int percent) const
    {
        // Only the current stage can match, so a stage already left never counts as reached.
        if (stage != atStage)
            return false;
        // Compares the stage's latest progress value. For example, percent 10 matches at the first
        // report of 10 or more, and percent -1 matches as soon as the stage is entered.
        return percent < 0 || (!progressIn[stage].isEmpty() && progressIn[stage].last() >= percent);
    }

    int started = 0;
    UpdateStage stage = UpdateStage::CheckingFile;
    QMap<UpdateStage, qint64> stageEnteredMs;
    QList<int> progress;
    QMap<UpdateStage, QList<int>> progressIn;
    QVector<UpdateResult> results;
    qint64 finishedAtMs = -1;

private:
    void runHook()
    {
        // exchange empties hook_ before calling it, so the action runs once even if it causes
        // further stage or progress signals.
        if (hook_ && reached(hookStage_, hookPercent_))
            std::exchange(hook_, nullptr)();
    }

    UpdateStage hookStage_ = UpdateStage::CheckingFile;
    int hookPercent_ = -1;
    std::function<void()> hook_;
};

bool runToEnd(VirtualSensor& sensor, const UpdateWatch& watch)
{
    // Advances virtual time until a result has arrived; every caller requires this to return true.
    return sensor.clock().runUntil([&] { return watch.finished(); });
}

SimConfig quickErase(int eraseMs = 0)
{
    // With the default eraseMs of 0, the erase is over by the first status, so no polls happen.
    // Tests that need a wait pass a duration.
    return VirtualSensor::quietSensorWith([eraseMs](SimConfig& c) { c.eraseMs = eraseMs; });
}
}

class tst_FirmwareUpdateJob : public QObject {
    Q_OBJECT
private slots:
    void blocksAndChunks_data();
    void blocksAndChunks();
    void programs64KiBOverTheRealLine();
    void eraseWaitEndsWhenReady_data();
    void eraseWaitEndsWhenReady();
    void eraseThatNeverEndsTimesOut();
    void imageRefusedAtTheFlagIsAFailure();
    void flashNotReadyAfterAnUnfinishedErase();
    void sensorGoesMute_data();
    void sensorGoesMute();
    void linkLostEndsTheUpdateAtOnce();
    void abortStopsAfterTheTransactionInFlight_data();
    void abortStopsAfterTheTransactionInFlight();
    void secondUpdateIsRefusedWhileOneRuns();
    void updateWaitsForTheLine();
    void imageRejectedBeforeAnyRequest_data();
    void imageRejectedBeforeAnyRequest();
    void fileChangesDuringProgramming_data();
    void fileChangesDuringProgramming();
};

void tst_FirmwareUpdateJob::blocksAndChunks_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("sequence");
    QTest::addColumn<QList<int>>("progress");

    // The erase is over at the first status: its wait is skipped, 0 then 100; programming follows.
    QTest::newRow("240 bytes: two whole blocks")
        << 240 << "H0 D7x20 S H120 D7x20 S" << QList<int> { 0, 100, 0, 50, 100, 100 };
    // Blocks hold 120 bytes, sent as twenty 6-byte chunks. 132 bytes leave 12 for the second
    // block, which is two D7 chunks; since 12 is a whole number of chunks, an empty D1 chunk ends
    // the block. Progress drops the fraction: 120 of 132 is 90.9, reported as 90.
    QTest::newRow("132 bytes: an empty chunk ends the block")
        << 132 << "H0 D7x20 S H120 D7x2 D1 S" << QList<int> { 0, 100, 0, 90, 100, 100 };
    // The last 8 bytes go as a 6-byte and a 2-byte chunk (D7 D3), and 120 of 128 is 93.75,
    // reported as 93.
    QTest::newRow("128 bytes: a short chunk ends the block")
        << 128 << "H0 D7x20 S H120 D7 D3 S" << QList<int> { 0, 100, 0, 93, 100, 100 };
    // A block shorter than 120 ends with its short chunk, so no empty chunk follows it.
    // Programming reports 0, then 100 after the only block, then 100 again at the end.
    QTest::newRow("8 bytes: checksum words only") << 8 << "H0 D7 D3 S" << QList<int> { 0, 100, 0, 100, 100 };
}

void tst_FirmwareUpdateJob::blocksAndChunks()
{
    QFETCH(int, size);
    QFETCH(QString, sequence);
    QFETCH(QList<int>, progress);
    QTemporaryDir dir;
    const QByteArray image = TestImage::valid(size);
    const QString path = writeFile(dir, "image.bin", image);
    VirtualSensor sensor(quickErase());
    UpdateWatch watch(sensor);
    QVERIFY(sensor.client().startUpdate(path));
    QVERIFY(runToEnd(sensor, watch));

    QCOMPARE(describe(watch.results.value(0)), QStringLiteral("Succeeded Finalising None"));
    QCOMPARE(sensor.log(), QStringList { "Подключение-Tavik...OK" } + opening(path) + kSucceeded);
    QCOMPARE(watch.progress, progress);
    QCOMPARE(updaterSequence(sensor.requests(kUpdaterRequest), true), sequence);
    // The full sequence puts the key and the preparatory requests before the programming requests,
    // and one closing request after them, each shown by its hex code.
    QCOMPARE(updaterSequence(sensor.requests(kUpdaterRequest), false),
        "key 81 82 3 88 3 " + sequence + " 87");
    // The image must reach the simulator byte for byte, with no protocol violations counted.
    QCOMPARE(sensor.simulator().programmedImage(), image);
    QCOMPARE(sensor.simulator().stats().violations, 0);
}

void tst_FirmwareUpdateJob::programs64KiBOverTheRealLine()
{
    // 57600 baud, telemetry between the requests until the updater takes over, a 1.5 s erase.
    QTemporaryDir dir;
    // 64 KiB is 65536 bytes, so (65536 + 119) / 120 = 547 blocks, which gives 549 progress values
    // in Programming: the 0, one per block, and the final 100.
    const QByteArray image = TestImage::valid(64 * 1024);
    const QString path = writeFile(dir, "image.bin", image);
    // Uses a default SimConfig rather than the quiet sensor the other tests start from.
    VirtualSensor sensor(SimConfig {});
    QStringList revisions;
    QObject::connect(&sensor.client(), &SensorClient::revisionReceived, [&](const OrvelCodec::RevisionAnswer& r) {
        revisions << QStringLiteral("%1.%2.%3").arg(r.major).arg(r.minor).arg(r.build);
    });
    UpdateWatch watch(sensor);
    QVERIFY(sensor.client().startUpdate(path));
    QVERIFY(runToEnd(sensor, watch));
    // Reading the revision after the update shows the new value, so revisions holds the update's
    // own read and this one.
    sensor.client().request(SensorRequests::readFirmwareRevision(0));
    // Gives this read 100 ms of virtual time to be answered before the log is compared.
    sensor.clock().advance(100);

    QCOMPARE(describe(watch.results.value(0)), QStringLiteral("Succeeded Finalising None"));
    QCOMPARE(sensor.log(),
        QStringList { "Подключение-Tavik...OK" } + opening(path) + kSucceeded + QStringList { kRevisionRead + "[ОК]" });
    QCOMPARE(sensor.simulator().programmedImage(), image);
    QCOMPARE(sensor.simulator().stats().violations, 0);
    QCOMPARE(sensor.simulator().stats().imagesProgrammed, 1);
    QCOMPARE(revisions, (QStringList { "1.2.0", "1.2.1" }));
    // Programming: 0, one step per block of 120 bytes, never backwards, then 100 at the end.
    const QList<int> programming = watch.progressIn[UpdateStage::Programming];
    QCOMPARE(programming.size(), 1 + (image.size() + 119) / 120 + 1);
    QVERIFY(std::is_sorted(programming.begin(), programming.end()));
    QCOMPARE(programming.first(), 0);
    QCOMPARE(programming.mid(programming.size() - 2), (QList<int> { 100, 100 }));
}

void tst_FirmwareUpdateJob::eraseWaitEndsWhenReady_data()
{
    QTest::addColumn<int>("eraseMs");
    QTest::addColumn<int>("polls");
    QTest::addColumn<QList<int>>("progress");

    QTest::newRow("ready at the first status") << 0 << 0 << QList<int> { 0, 100 };
    // Erase progress at poll k is k * 100 / 300 with the fraction dropped, so 300 polls reach 100.
    // Three polls give 0, 0, 1 after the entry 0, then 100 once the flash is ready. Programming
    // starts 4 + 3 * 102 = 310 ms after the erase request.
    QTest::newRow("300 ms") << 300 << 3 << QList<int> { 0, 0, 0, 1, 100 };
    // 15 polls give 0, 0, 1, 1, 1, and so on up to 5. Programming starts 4 + 15 * 102 = 1534 ms
    // after the erase request.
    QTest::newRow("1500 ms") << 1500 << 15 << QList<int> { 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 100 };
}

void tst_FirmwareUpdateJob::eraseWaitEndsWhenReady()
{
    QFETCH(int, eraseMs);
    QFETCH(int, polls);
    QFETCH(QList<int>, progress);
    QTemporaryDir dir;
    const QString path = writeFile(dir, "image.bin", TestImage::valid(240));
    VirtualSensor sensor(quickErase(eraseMs));
    UpdateWatch watch(sensor);
    sensor.client().startUpdate(path);
    QVERIFY(runToEnd(sensor, watch));

    QCOMPARE(describe(watch.results.value(0)), QStringLiteral("Succeeded Finalising None"));
    QCOMPARE(watch.progress.mid(0, progress.size()), progress);
    const auto updater = sensor.requests(kUpdaterRequest);
    // One status after the flash check, one right after the erase, then one per poll.
    QCOMPARE(countOf(updater, kUpdrStatus), 2 + polls);
    // Each poll: a 100 ms pause and one status transaction of 2 ms.
    QCOMPARE(watch.stageEnteredMs[UpdateStage::Programming] - firstTimeMs(updater, kUpdrErase), 4 + 102 * polls);
}

void tst_FirmwareUpdateJob::eraseThatNeverEndsTimesOut()
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, "image.bin", TestImage::valid(240));
    VirtualSensor sensor(VirtualSensor::quietSensorWith([](SimConfig& c) { c.eraseNever = true; }));
    UpdateWatch watch(sensor);
    sensor.client().startUpdate(path);
    QVERIFY(runToEnd(sensor, watch));

    QCOMPARE(describe(watch.results.value(0)), QStringLiteral("Failed Erasing EraseTimeout: Ошибка стирания Flash. Timeout"));
    QCOMPARE(sensor.log().last(), kErase + "{ошибка! Ошибка стирания Flash. Timeout}");
    QCOMPARE(watch.progress.size(), 302); // 0, one per poll up to 100, then 100 again
    QCOMPARE(watch.progress.mid(0, 4), (QList<int> { 0, 0, 0, 1 }));
    QCOMPARE(watch.progress.mid(299), (QList<int> { 99, 100, 100 }));
    QVERIFY(std::is_sorted(watch.progress.begin(), watch.progress.end()));
    const auto updater = sensor.requests(kUpdaterRequest);
    // One status follows the flash check, then 301 more: the one right after the erase and the 300
    // polls that end in the timeout.
    QCOMPARE(updaterSequence(updater, false), QStringLiteral("key 81 82 3 88 3x301"));
    // 300 polls of a 100 ms pause and a 2 ms status transaction, after the erase and its first status.
    QCOMPARE(watch.finishedAtMs - firstTimeMs(updater, kUpdrErase), 4 + 300 * 102);
    // The sensor answered all along: the link stays.
    QVERIFY(sensor.client().isConnected());
}

void tst_FirmwareUpdateJob::imageRefusedAtTheFlagIsAFailure()
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, "image.bin", TestImage::valid(240));
    // Every step up to the flag succeeds; the flag's answer is the refusal that fails the run.
    VirtualSensor sensor(VirtualSensor::quietSensorWith([](SimConfig& c) {
        c.eraseMs = 0;
        c.refuseImage = true;
    }));
    UpdateWatch watch(sensor);
    QVERIFY(sensor.client().startUpdate(path));
    QVERIFY(runToEnd(sensor, watch));

    QCOMPARE(
        describe(watch.results.value(0)), QStringLiteral("Failed Finalising ImageRefused: Датчик отклонил прошивку"));
    // The refusal is appended to the flag line, which is the last line of a successful run.
    QStringList expected = kSucceeded;
    expected.last() += QStringLiteral("{ошибка! Датчик отклонил прошивку}");
    QCOMPARE(sensor.log(), QStringList { "Подключение-Tavik...OK" } + opening(path) + expected);
    // A refused image is not recorded as programmed.
    QVERIFY(sensor.simulator().programmedImage().isEmpty());
    QCOMPARE(sensor.simulator().stats().imagesRefused, 1);
}

void tst_FirmwareUpdateJob::flashNotReadyAfterAnUnfinishedErase()
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, "image.bin", TestImage::valid(240));
    VirtualSensor sensor(VirtualSensor::quietSensorWith([](SimConfig& c) { c.eraseNever = true; }));
    UpdateWatch watch(sensor);
    sensor.client().startUpdate(path);
    QVERIFY(runToEnd(sensor, watch));
    // The first run's requests are counted so that only the second run's requests are compared.
    const int before = sensor.requests(kUpdaterRequest).size();
    // The erase still runs, so the status after the flash check reports the flash not ready.
    watch.results.clear();
    // Results were cleared just before, so finished() and runToEnd wait for this second run's
    // result.
    sensor.client().startUpdate(path);
    QVERIFY(runToEnd(sensor, watch));

    QCOMPARE(describe(watch.results.value(0)), QStringLiteral("Failed Unlocking FlashNotReady: Ошибка чтения ID Flash"));
    QCOMPARE(sensor.log().last(), kFlashCheck + "{ошибка! Ошибка чтения ID Flash}");
    // The second run stops at the status after the flash check, before any erase request.
    QCOMPARE(updaterSequence(sensor.requests(kUpdaterRequest).mid(before), false), QStringLiteral("key 81 82 3"));
}

void tst_FirmwareUpdateJob::sensorGoesMute_data()
{
    QTest::addColumn<UpdateStage>("stage");
    QTest::addColumn<int>("percent");
    QTest::addColumn<QStringList>("tail");
    QTest::addColumn<qint64>("failsAfterMs");

    // Columns: the stage and percent at which the link goes mute, the expected last log lines, and
    // the virtual time from muting until the result.
    QTest::newRow("unlocking: the revision read")
        << UpdateStage::Unlocking << -1 << QStringList { kFileChecked } + mute(kRevisionRead) + QStringList { kFailedNoAnswer }
        << qint64(4000);
    // The erase's own answer is no verdict: the status read after it fails, on the closed link.
    QTest::newRow("erasing: the erase request")
        << UpdateStage::Erasing << -1 << QStringList { kFlashCheck + "[ОК]" } + mute(kErase) + QStringList { kFailedNoAnswer }
        << qint64(5000);
    // Programming requests have no message of their own: only the engine's lines follow.
    QTest::newRow("programming at 10%")
        << UpdateStage::Programming << 10
        << QStringList { kProgramming, resend(1), resend(2), resend(3), kNoAnswerLine, kFailedNoAnswer } << qint64(4000);
    QTest::newRow("finalising: the flag")
        << UpdateStage::Finalising << -1 << QStringList { kProgramming + "[ОК]" } + mute(kFlag) + QStringList { kFailedNoAnswer }
        << qint64(4000);
}

void tst_FirmwareUpdateJob::sensorGoesMute()
{
    QFETCH(UpdateStage, stage);
    QFETCH(int, percent);
    QFETCH(QStringList, tail);
    QFETCH(qint64, failsAfterMs);
    QTemporaryDir dir;
    const QString path = writeFile(dir, "image.bin", TestImage::valid(2400));
    VirtualSensor sensor(quickErase(300));
    QSignalSpy connected(&sensor.client(), &SensorClient::connectedChanged);
    UpdateWatch watch(sensor);
    qint64 mutedAtMs = -1;
    // Every frame sent from here on is lost, so the run resends and gives up. mutedAtMs anchors
    // the failsAfterMs timing.
    watch.when(stage, percent, [&] {
        sensor.link().setSentFramesLost(true);
        mutedAtMs = sensor.clock().nowMs();
    });
    sensor.client().startUpdate(path);
    QVERIFY(runToEnd(sensor, watch));

    // The failure names the stage in which the link went mute, using the same stageName mapping as
    // describe.
    QCOMPARE(describe(watch.results.value(0)),
        QStringLiteral("Failed %1 NoAnswer: Нет ответа от устройства!").arg(stageName(stage)));
    // Only the tail is compared, because the lines before the mute differ by stage.
    QCOMPARE(sensor.log().mid(sensor.log().size() - tail.size()), tail);
    QCOMPARE(watch.finishedAtMs - mutedAtMs, failsAfterMs);
    // The give-up closes the link: connectedChanged fires twice, and both times carries false.
    QCOMPARE(connected.count(), 2);
    QVERIFY(!connected.at(0).at(0).toBool() && !connected.at(1).at(0).toBool());
    QVERIFY(!sensor.link().isOpen());
    // The flag never arrives in any row, so nothing is recorded as programmed.
    QVERIFY(sensor.simulator().programmedImage().isEmpty());
}

void tst_FirmwareUpdateJob::linkLostEndsTheUpdateAtOnce()
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, "image.bin", TestImage::valid(2400));
    VirtualSensor sensor(quickErase());
    UpdateWatch watch(sensor);
    sensor.client().startUpdate(path);
    // The clock stops once half of the image has gone out, and the link is unplugged between clock
    // steps.
    QVERIFY(sensor.clock().runUntil([&] { return watch.reached(UpdateStage::Programming, 50); }));
    const qint64 unpluggedAtMs = sensor.clock().nowMs();
    const int sent = sensor.link().sentFrames().size();
    // unplug ends the run synchronously: the result exists before any virtual time passes, and
    // finishedAtMs equals the unplug time.
    sensor.link().unplug();
    QVERIFY(watch.finished());
    // Five more seconds of virtual time give any resend a chance to appear; the frame count below
    // must not grow.
    sensor.clock().advance(5000);

    QCOMPARE(describe(watch.results.value(0)), QStringLiteral("Failed Programming LinkLost: Нет ответа от устройства!"));
    QCOMPARE(watch.finishedAtMs, unpluggedAtMs);
    // The last three lines are the stage line, the line saying the port was lost, and the
    // disconnect line.
    QCOMPARE(sensor.log().mid(sensor.log().size() - 3),
        (QStringList { kProgramming, "{Связь с портом vsim0 потеряна}",
            "Отключение-Tavik...{ошибка! Нет ответа от устройства!}" }));
    QCOMPARE(sensor.link().sentFrames().size(), sent);
    QVERIFY(sensor.simulator().programmedImage().isEmpty());
}

void tst_FirmwareUpdateJob::abortStopsAfterTheTransactionInFlight_data()
{
    QTest::addColumn<UpdateStage>("stage");
    QTest::addColumn<int>("percent");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("lastLine");

    // An abort during Programming marks the stage line with the abort error and ends as Aborted
    // with failure None.
    const QString aborted = QStringLiteral("Aborted Programming None: Обновление прервано");
    const QString abortLine = kProgramming + "{ошибка! Обновление прервано}";
    QTest::newRow("programming at 20%") << UpdateStage::Programming << 20 << aborted << abortLine;
    QTest::newRow("programming at 90%") << UpdateStage::Programming << 90 << aborted << abortLine;
    // Once the flag is on its way there is nothing left to stop.
    QTest::newRow("the flag in flight") << UpdateStage::Finalising << -1 << "Succeeded Finalising None" << kFlag;
}

void tst_FirmwareUpdateJob::abortStopsAfterTheTransactionInFlight()
{
    QFETCH(UpdateStage, stage);
    QFETCH(int, percent);
    QFETCH(QString, result);
    QFETCH(QString, lastLine);
    QTemporaryDir dir;
    const QByteArray image = TestImage::valid(2400);
    const QString path = writeFile(dir, "image.bin", image);
    VirtualSensor sensor(quickErase());
    UpdateWatch watch(sensor);
    sensor.client().startUpdate(path);
    // At this point exactly one request is unanswered. abortUpdate must let that request complete
    // but send nothing after it.
    QVERIFY(sensor.clock().runUntil([&] { return watch.reached(stage, percent); }));
    const int requestsAtAbort = updaterRequestsSent(sensor.link());
    QCOMPARE(updaterAnswers(sensor.link()), requestsAtAbort - 1); // one transaction in flight
    sensor.client().abortUpdate();
    QVERIFY(runToEnd(sensor, watch));
    sensor.clock().advance(5000);

    QCOMPARE(describe(watch.results.value(0)), result);
    QCOMPARE(sensor.log().last(), lastLine);
    // Nothing went out after the abort, and the transaction in flight was answered.
    QCOMPARE(updaterRequestsSent(sensor.link()), requestsAtAbort);
    QCOMPARE(sensor.requests(kUpdaterRequest).size(), requestsAtAbort);
    QCOMPARE(updaterAnswers(sensor.link()), requestsAtAbort);
    // Only the flag-in-flight row succeeds, and in that row exactly one flag request was sent and
    // the image was programmed.
    const bool flagWritten = watch.results.value(0).succeeded();
    QCOMPARE(countOf(sensor.requests(kUpdaterRequest), kUpdrWriteFlag), flagWritten ? 1 : 0);
    QCOMPARE(sensor.simulator().programmedImage(), flagWritten ? image : QByteArray());
    QVERIFY(sensor.client().isConnected());
}

void tst_FirmwareUpdateJob::secondUpdateIsRefusedWhileOneRuns()
{
    QTemporaryDir dir;
    const QByteArray image = TestImage::valid(240);
    const QString path = writeFile(dir, "first.bin", image);
    const QString other = writeFile(dir, "second.bin", TestImage::valid(480));
    VirtualSensor sensor(quickErase());
    UpdateWatch watch(sensor);
    sensor.client().startUpdate(path);
    // With 240 bytes, 50% in Programming means the first of the two blocks is done.
    QVERIFY(sensor.clock().runUntil([&] { return watch.reached(UpdateStage::Programming, 50); }));
    const int sentBefore = sensor.link().sentFrames().size();
    // The refusal is immediate: startUpdate returns false and no frame goes out.
    QVERIFY(!sensor.client().startUpdate(other));
    QCOMPARE(sensor.link().sentFrames().size(), sentBefore);
    QCOMPARE(sensor.log().last(), QStringLiteral("{Обновление ПО уже выполняется, повторный запуск отклонён}"));
    QVERIFY(runToEnd(sensor, watch));
    sensor.clock().advance(5000);

    // The refused call neither counted as a start nor produced a result.
    QCOMPARE(watch.started, 1);
    QCOMPARE(watch.results.size(), 1);
    QCOMPARE(describe(watch.results.value(0)), QStringLiteral("Succeeded Finalising None"));
    // The first run's mark lands on the line that came last, the refusal's.
    QCOMPARE(sensor.log().mid(sensor.log().size() - 3),
        (QStringList { kProgramming, "{Обновление ПО уже выполняется, повторный запуск отклонён}[ОК]", kFlag }));
    // The second image left no trace: the sequence is that of a single 240-byte run.
    QCOMPARE(updaterSequence(sensor.requests(kUpdaterRequest), false),
        QStringLiteral("key 81 82 3 88 3 H0 D7x20 S H120 D7x20 S 87"));
    QCOMPARE(sensor.simulator().programmedImage(), image);
}

void tst_FirmwareUpdateJob::updateWaitsForTheLine()
{
    // The operator's read is lost once, so it waits while the update is asked for.
    QTemporaryDir dir;
    const QByteArray image = TestImage::valid(240);
    const QString path = writeFile(dir, "image.bin", image);
    VirtualSensor sensor(VirtualSensor::quietSensorWith([](SimConfig& c) {
        // dropFirst = 1 loses the first request, which is the tx-mode read, so that read has to be
        // resent.
        c.dropFirst = 1;
        c.eraseMs = 0;
    }));
    UpdateWatch watch(sensor);
    sensor.client().request(SensorRequests::readTxMode(0));
    sensor.clock().advance(10);
    QVERIFY(sensor.client().startUpdate(path));
    // Only the read has gone out so far; the update's first request waits until the line is free.
    QCOMPARE(sensor.link().sentFrames().size(), 1);
    QVERIFY(runToEnd(sensor, watch));

    QCOMPARE(describe(watch.results.value(0)), QStringLiteral("Succeeded Finalising None"));
    QCOMPARE(sensor.log(),
        (QStringList { "Подключение-Tavik...OK", "Чтение режима излучения... " } + opening(path)
            + QStringList { kFileChecked, resend(1), "Чтение режима излучения... [ОК]" } + kSucceeded.mid(1)));
    // The update's first request goes out once the read's resend is answered.
    const auto config = sensor.requests(kRadarConfiguration);
    // Three configuration requests are expected: the read, its resend, and the update's revision
    // read at 1002 ms of virtual time.
    QCOMPARE(config.size(), 3);
    QCOMPARE(config.at(2).timeUs / 1000, 1002);
    QCOMPARE(quint8(config.at(2).frame.data.at(0)), kCodeFirmwareRevision);
    QCOMPARE(sensor.simulator().programmedImage(), image);
}

void tst_FirmwareUpdateJob::imageRejectedBeforeAnyRequest_data()
{
    QTest::addColumn<QByteArray>("content"); // null: no such file
    QTest::addColumn<bool>("directory"); // the path names a directory instead
    QTest::addColumn<QString>("checkLine");
    QTest::addColumn<QString>("result");

    const QByteArray valid = TestImage::valid(240);
    QByteArray corrupted = valid;
    // Flipping bit 0 of byte 100 keeps the length but breaks the checksum.
    corrupted[100] = char(corrupted[100] ^ 0x01);
    QTest::newRow("missing") << QByteArray() << false << QString()
                             << "Failed CheckingFile FileMissing: Ошибка! Указанный файл не существует";
    QTest::newRow("a directory") << QByteArray() << true
                                 << kFileCheck + "{ошибка! Невозможно открыть указанный файл для чтения}"
                                 << "Failed CheckingFile FileUnreadable: Невозможно открыть указанный файл для чтения";
    // 238 bytes is not a multiple of 4.
    QTest::newRow("length not a multiple of 4") << valid.left(238) << false << kFileCheck + "{ошибка! Некорректный файл}"
                                                << "Failed CheckingFile ImageInvalid: Некорректный файл";
    QTest::newRow("checksum") << corrupted << false << kFileCheck + "{ошибка! Некорректная контрольная сумма файла}"
                              << "Failed CheckingFile ImageInvalid: Некорректная контрольная сумма файла";
    // kMaxSize zero bytes are refused for their size, even though the checksum words do not match
    // either.
    QTest::newRow("too large") << QByteArray(int(FirmwareImage::kMaxSize), '\0') << false
                               << kFileCheck + "{ошибка! Размер файла превышает максимально допустимый}"
                               << "Failed CheckingFile ImageInvalid: Размер файла превышает максимально допустимый";
}

void tst_FirmwareUpdateJob::imageRejectedBeforeAnyRequest()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, directory);
    QFETCH(QString, checkLine);
    QFETCH(QString, result);
    QTemporaryDir dir;
    // A null content means no file is written, so the path names a file that does not exist.
    const QString path = directory ? dir.path()
        : content.isNull()         ? dir.filePath("missing.bin")
                                   : writeFile(dir, "image.bin", content);
    VirtualSensor sensor(quickErase());
    UpdateWatch watch(sensor);
    // startUpdate returns true even when the image is rejected. The result arrives synchronously,
    // before the clock moves.
    QVERIFY(sensor.client().startUpdate(path));
    QVERIFY(watch.finished()); // at once, before any request
    sensor.clock().advance(5000);

    QCOMPARE(watch.started, 1);
    QCOMPARE(watch.results.size(), 1);
    QCOMPARE(describe(watch.results.value(0)), result);
    QVERIFY(watch.results.value(0).imageRejected());
    // A missing file gives no size or date lines, and its error joins the path line.
    const QStringList expected = checkLine.isNull()
        ? QStringList { "Подключение-Tavik...OK", QString(59, '*'), "Обновление ПО",
              QStringLiteral("Файл прошивки \"%1\"Ошибка! Указанный файл не существует").arg(path) }
        : QStringList { "Подключение-Tavik...OK" } + opening(path) + QStringList { checkLine };
    QCOMPARE(sensor.log(), expected);
    // No progress and no frame: rejection comes before the first request.
    QVERIFY(watch.progress.isEmpty());
    QVERIFY(sensor.link().sentFrames().isEmpty());
    QVERIFY(sensor.requests().isEmpty());
}

void tst_FirmwareUpdateJob::fileChangesDuringProgramming_data()
{
    QTest::addColumn<int>("newSize");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("lastLine");

    // The 2404-byte image is cut to 1000 bytes once programming has passed 5%. The file then holds
    // fewer bytes than the 2404 that were checked, and the run fails before the flag. The growing
    // row adds 1200 bytes, to 3604.
    QTest::newRow("shrinks") << 1000
                             << "Failed Programming FileChanged: Файл прошивки изменился во время программирования"
                             << kProgramming + "{ошибка! Файл прошивки изменился во время программирования}";
    // Only the size that was checked is programmed, though the last chunk could read more.
    QTest::newRow("grows") << 3604 << "Succeeded Finalising None" << kFlag;
}

void tst_FirmwareUpdateJob::fileChangesDuringProgramming()
{
    QFETCH(int, newSize);
    QFETCH(QString, result);
    QFETCH(QString, lastLine);
    QTemporaryDir dir;
    const QByteArray image = TestImage::valid(2404);
    const QString path = writeFile(dir, "image.bin", image);
    VirtualSensor sensor(quickErase());
    UpdateWatch watch(sensor);
    sensor.client().startUpdate(path);
    QVERIFY(sensor.clock().runUntil([&] { return watch.reached(UpdateStage::Programming, 5); }));
    // The file is resized while the update waits between clock steps, so the change lands during
    // programming.
    QVERIFY(QFile::resize(path, newSize));
    QVERIFY(runToEnd(sensor, watch));

    // A shrink ends in FileChanged, while a growth still ends in success with the originally
    // checked bytes programmed.
    QCOMPARE(describe(watch.results.value(0)), result);
    QCOMPARE(sensor.log().last(), lastLine);
    const bool completed = watch.results.value(0).succeeded();
    // The sensor is told the image is complete only when it is the image that was checked.
    QCOMPARE(countOf(sensor.requests(kUpdaterRequest), kUpdrWriteFlag), completed ? 1 : 0);
    QCOMPARE(sensor.simulator().programmedImage(), completed ? image : QByteArray());
}

QTEST_GUILESS_MAIN(tst_FirmwareUpdateJob)
#include "tst_firmwareupdatejob.moc"
