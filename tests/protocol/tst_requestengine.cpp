/*
 * Drives SensorClient's request engine through VirtualSensor in virtual time. Each test issues
 * requests, advances the VirtualClock by exact milliseconds, then compares four things: the
 * client's log, the frames the link was handed, the frames the simulated sensor actually saw, and
 * the completions with their outcomes and times. The helpers turn frames into "<code>@<ms>"
 * strings and completions into "<name> <outcome>@<ms>" lines, so one QCOMPARE checks order and
 * timing together. The expected numbers follow the engine's rules: a 1000 ms wait per attempt,
 * three resends before a give-up and disconnect, queued requests going out in issue order, and a
 * probe that waits once for its own limit.
 */
#include "SensorRequests.h"
#include "VirtualSensor.h"

#include <QSignalSpy>
#include <QtTest>

using SimFrame = SimulatedSensorLink::SimFrame;

// Registers SimConfig with the meta-type system, which QTest::addColumn<SimConfig> and QFETCH in
// readAllSettings need in order to carry it as a data-row value.
Q_DECLARE_METATYPE(SimConfig)

namespace {
// Expected log lines, compared verbatim with sensor.log(). kOk is appended to whatever line is
// last when an answer acknowledges a request, which is why kQueued + kOk appears below.
const QString kConnected = QStringLiteral("Подключение-Tavik...OK");
const QString kDisconnecting = QStringLiteral("Отключение-Tavik...");
const QString kQueued = QStringLiteral("Запрос добавлен");
const QString kGaveUp = QStringLiteral("{Нет ответа от устройства!}");
const QString kRevisionRead = QStringLiteral("Чтение версии ПО... ");
const QString kMeasEnRead = QStringLiteral("Чтение признака разрешения измерения... ");
const QString kThresholdRead = QStringLiteral("Чтение порога миниммальной дальности... ");
const QString kDiagnosticRead = QStringLiteral("Чтение результата диагностики... ");
const QString kTxModeRead = QStringLiteral("Чтение режима излучения... ");
const QString kSensitivityRead = QStringLiteral("Чтение уровня чувствительности... ");
const QString kOk = QStringLiteral("[ОК]");

// Expected text before the k-th resend; the tests use k from 1 to 3, matching the three resends
// before a give-up.
QString resend(int k)
{
    return QStringLiteral("Повторная отправка (%1 из 3)...").arg(k);
}

// "<code>@<ms>": which request went out, and when.
QString codeAt(const CanPacket& frame, qint64 ms)
{
    // Formats the first data byte, the command code, as two hex digits: a frame starting with 0x05
    // sent at 1000 ms gives "05@1000". QString::arg with base 16 gives lowercase digits, which the
    // expected "7e" relies on. frame.data must not be empty.
    return QStringLiteral("%1@%2").arg(quint8(frame.data.at(0)), 2, 16, QChar('0')).arg(ms);
}

// As the simulator saw the requests.
QStringList codesAndTimes(const QVector<SimFrame>& frames)
{
    QStringList out;
    for (const SimFrame& seen : frames)
        out << codeAt(seen.frame, seen.timeUs / 1000);
    return out;
}

// As the tool handed them to the link.
QStringList codesAndTimes(const QVector<SimulatedSensorLink::SentFrame>& frames)
{
    QStringList out;
    for (const auto& sent : frames)
        out << codeAt(sent.frame, sent.timeMs);
    return out;
}

QString outcomeName(RequestResult::Outcome outcome)
{
    switch (outcome) {
    case RequestResult::Outcome::Acknowledged:
        return QStringLiteral("Acknowledged");
    case RequestResult::Outcome::NoAnswer:
        return QStringLiteral("NoAnswer");
    case RequestResult::Outcome::Cancelled:
        break;
    }
    // Reached for Cancelled and for any value outside the switch, so the function returns a name
    // for every outcome.
    return QStringLiteral("Cancelled");
}

// Completions that write down how and when each request ended: "<name> <outcome>@<ms>".
class Endings {
public:
    // Holds a reference to the clock, so the clock must outlive this object. The time recorded is
    // the clock's time when a completion runs, not when the request was issued.
    explicit Endings(VirtualClock& clock)
        : clock_(clock)
    {
    }

    // Each returned completion captures this, so the Endings object must stay alive until every
    // request it was given has ended. Lines are appended in the order the completions actually
    // run.
    RequestEngine::Completion operator()(const QString& name)
    {
        return [this, name](const RequestResult& result) {
            lines_ << QStringLiteral("%1 %2@%3").arg(name, outcomeName(result.outcome)).arg(clock_.nowMs());
        };
    }

    QStringList lines() const { return lines_; }
    // The same, without the order in which the completions ran.
    QStringList sorted() const
    {
        // Used where two completions end at the same millisecond, so the test does not depend on
        // which of them runs first.
        QStringList out = lines_;
        out.sort();
        return out;
    }

private:
    VirtualClock& clock_;
    QStringList lines_;
};

SimConfig muteSensor()
{
    // A quiet configuration with mute set: the simulator never answers, so every wait runs to its
    // timeout.
    return VirtualSensor::quietSensorWith([](SimConfig& c) { c.mute = true; });
}
}

class tst_RequestEngine : public QObject {
    Q_OBJECT
private slots:
    void muteSensorIsGivenUpAfterThreeResends();
    void lateAnswerEndsTheResend_data();
    void lateAnswerEndsTheResend();
    void queuedRequestsFollowTheResendInIssueOrder();
    void resendOfAQueuedRequestGoesAheadOfTheRest();
    void answerClassAloneCounts_data();
    void answerClassAloneCounts();
    void notConnectedWaitsOnceWithoutResend();
    void probeSilenceGivesNothingUp();
    void probeCountsOnlyItsOwnAddress_data();
    void probeCountsOnlyItsOwnAddress();
    void linkLostMidWaitEndsTheRequestAtOnce();
    void completionRunsAfterWhatWasQueuedMeanwhile();
    void readAllSettings_data();
    void readAllSettings();
    void readAllSettingsDuringAWaitQueuesAllSix();
    void readAllSettingsGoesOnAfterAGiveUp();
};

// tx goes out at 0 and is resent at 1000, 2000 and 3000; the fourth wait ends at 4000 with
// NoAnswer, the give-up and disconnect lines are logged and connectedChanged(false) fires. sens,
// issued at 3500, ends Cancelled at the same 4000 without reaching the link.
void tst_RequestEngine::muteSensorIsGivenUpAfterThreeResends()
{
    VirtualSensor sensor(muteSensor());
    QSignalSpy connected(&sensor.client(), &SensorClient::connectedChanged);
    // -1 means not yet seen, so only the first false state records its time.
    qint64 gaveUpAtMs = -1;
    QObject::connect(&sensor.client(), &SensorClient::connectedChanged, [&](bool state) {
        if (!state && gaveUpAtMs < 0)
            gaveUpAtMs = sensor.clock().nowMs();
    });
    Endings endings(sensor.clock());
    sensor.client().request(SensorRequests::readTxMode(0), endings("tx"));
    sensor.clock().advance(3500);
    // Queued behind the last attempt, then discarded with the device.
    sensor.client().request(SensorRequests::readSensitivity(0), endings("sens"));
    sensor.clock().advance(6500);

    QCOMPARE(sensor.log(),
        (QStringList { kConnected, kTxModeRead, resend(1), kTxModeRead, resend(2), kTxModeRead, resend(3), kTxModeRead,
            kQueued, kGaveUp, kDisconnecting }));
    QCOMPARE(codesAndTimes(sensor.requests()), (QStringList { "05@0", "05@1000", "05@2000", "05@3000" }));
    QCOMPARE(gaveUpAtMs, 4000);
    QCOMPARE(endings.sorted(), (QStringList { "sens Cancelled@4000", "tx NoAnswer@4000" }));
    // connectedChanged fires twice and carries false both times; no true state appears in between.
    QCOMPARE(connected.count(), 2);
    QVERIFY(!connected.at(0).at(0).toBool() && !connected.at(1).at(0).toBool());
    QVERIFY(!sensor.link().isOpen());
    QVERIFY(!sensor.client().isConnected());
    // The original frame plus three resends; sens never reached the link.
    QCOMPARE(sensor.link().sentFrames().size(), 4);
}

void tst_RequestEngine::lateAnswerEndsTheResend_data()
{
    // lateMs delays every answer of the simulator. resends counts the resends sent before the
    // answer to the frame sent at 0 arrives: 1500 comes after the resend at 1000 and before the
    // next one at 2000, so one resend.
    QTest::addColumn<int>("lateMs");
    QTest::addColumn<int>("resends");

    QTest::newRow("999 ms: just in time") << 999 << 0;
    QTest::newRow("1100 ms: during the first resend") << 1100 << 1;
    QTest::newRow("1500 ms: during the first resend") << 1500 << 1;
    QTest::newRow("2500 ms: during the second resend") << 2500 << 2;
}

void tst_RequestEngine::lateAnswerEndsTheResend()
{
    QFETCH(int, lateMs);
    QFETCH(int, resends);
    VirtualSensor sensor(VirtualSensor::quietSensorWith([lateMs](SimConfig& c) { c.lateMs = lateMs; }));
    int answersDecoded = 0;
    QObject::connect(&sensor.client(), &SensorClient::settingReceived, [&] { ++answersDecoded; });
    Endings endings(sensor.clock());
    sensor.client().request(SensorRequests::readTxMode(0), endings("tx"));
    // Long enough for every delayed answer to arrive, including the answers to the resends.
    sensor.clock().advance(10000);

    QStringList expected { kConnected, kTxModeRead };
    QStringList sent { "05@0" };
    for (int k = 1; k <= resends; ++k) {
        expected << resend(k) << kTxModeRead;
        sent << QStringLiteral("05@%1").arg(k * 1000);
    }
    // The OK mark lands on the last read line, the one logged with the last resend, although the
    // acknowledging answer is the one to the frame sent at 0.
    expected.last() += kOk;
    QCOMPARE(sensor.log(), expected);
    // The completion time equals lateMs because the answer to the frame sent at 0 is the earliest
    // to arrive.
    QCOMPARE(endings.lines(), QStringList { QStringLiteral("tx Acknowledged@%1").arg(lateMs) });
    QCOMPARE(codesAndTimes(sensor.requests()), sent);
    // The answers to the resends come too, when nobody waits: they change nothing.
    QCOMPARE(answersDecoded, resends + 1);
    QVERIFY(sensor.client().isConnected());
}

void tst_RequestEngine::queuedRequestsFollowTheResendInIssueOrder()
{
    // The first request is lost: its resend goes out before the three issued during the wait.
    VirtualSensor sensor(VirtualSensor::quietSensorWith([](SimConfig& c) { c.dropFirst = 1; }));
    // dropFirst = 1 leaves the first frame unanswered, although the simulator still records it, so
    // tx is answered only after its resend at 1000.
    sensor.client().request(SensorRequests::readTxMode(0));
    sensor.clock().advance(500);
    sensor.client().request(SensorRequests::readSensitivity(0));
    sensor.client().request(SensorRequests::readMeasEnable(0));
    sensor.client().request(SensorRequests::readThreshold(0));
    sensor.clock().advance(4500);

    QCOMPARE(sensor.log(),
        (QStringList { kConnected, kTxModeRead, kQueued, kQueued, kQueued, resend(1), kTxModeRead + kOk,
            kSensitivityRead + kOk, kMeasEnRead + kOk, kThresholdRead + kOk }));
    // After the resend at 1000, each queued request goes out 2 ms after the previous one, in the
    // order it was issued.
    QCOMPARE(codesAndTimes(sensor.requests()), (QStringList { "05@0", "05@1000", "06@1002", "03@1004", "04@1006" }));
}

void tst_RequestEngine::resendOfAQueuedRequestGoesAheadOfTheRest()
{
    VirtualSensor sensor;
    sensor.client().request(SensorRequests::readTxMode(0));
    sensor.clock().advance(1);
    sensor.client().request(SensorRequests::readSensitivity(0));
    sensor.client().request(SensorRequests::readMeasEnable(0));
    sensor.client().request(SensorRequests::readThreshold(0));
    // The sensitivity read, first out of the queue, is lost on the way; its resend gets through.
    sensor.link().setSentFramesLost(true);
    // Frames sent between 1 and 500 ms are lost. tx's answer arrives at 2 and the sensitivity read
    // goes out at that moment, inside this window.
    sensor.clock().advance(499);
    sensor.link().setSentFramesLost(false);
    sensor.clock().advance(4500);

    QCOMPARE(sensor.log(),
        (QStringList { kConnected, kTxModeRead, kQueued, kQueued, kQueued + kOk, kSensitivityRead, resend(1),
            kSensitivityRead + kOk, kMeasEnRead + kOk, kThresholdRead + kOk }));
    // The link records the lost 06@2 while the simulator's list lacks it; the resend follows 1000
    // ms later, at 1002.
    QCOMPARE(codesAndTimes(sensor.link().sentFrames()),
        (QStringList { "05@0", "06@2", "06@1002", "03@1004", "04@1006" }));
    QCOMPARE(codesAndTimes(sensor.requests()), (QStringList { "05@0", "06@1002", "03@1004", "04@1006" }));
}

void tst_RequestEngine::answerClassAloneCounts_data()
{
    // Each row is a raw line that arrives from the bus at 300 ms; answers says whether it should
    // end the pending read as acknowledged.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("answers");

    QTest::newRow("from another address") << QByteArray("t4F028500\r") << true;
    QTest::newRow("a refusal") << QByteArray("t40020500\r") << true;
    QTest::newRow("an updater answer") << QByteArray("t30028301\r") << false;
    QTest::newRow("telemetry") << QByteArray("t70D800010064000A0014\r") << false;
}

void tst_RequestEngine::answerClassAloneCounts()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, answers);
    // Another node on the bus speaks while the sensor itself stays mute.
    VirtualSensor sensor(muteSensor());
    Endings endings(sensor.clock());
    sensor.client().request(SensorRequests::readTxMode(0), endings("tx"));
    sensor.clock().advance(300);
    sensor.link().receive(line);
    sensor.clock().advance(700);

    // A line of the answer class acknowledges the read at 300 and no resend follows. Any other
    // line leaves the wait running, and the resend at 1000 falls exactly on the end of the
    // advance, which gives a second sent frame.
    if (answers) {
        QCOMPARE(sensor.log(), (QStringList { kConnected, kTxModeRead + kOk }));
        QCOMPARE(endings.lines(), QStringList { "tx Acknowledged@300" });
        QCOMPARE(sensor.link().sentFrames().size(), 1);
    } else {
        QCOMPARE(sensor.log(), (QStringList { kConnected, kTxModeRead, resend(1), kTxModeRead }));
        QVERIFY(endings.lines().isEmpty());
        QCOMPARE(sensor.link().sentFrames().size(), 2);
    }
}

void tst_RequestEngine::probeSilenceGivesNothingUp()
{
    VirtualSensor sensor(muteSensor());
    Endings endings(sensor.clock());
    sensor.client().request(SensorRequests::probeFirmwareRevision(3, 100), endings("probe"));
    sensor.clock().advance(5000);
    // The probe ends NoAnswer at 100 ms, the value of its second argument. It is not resent and it
    // does not disconnect.
    QCOMPARE(endings.lines(), QStringList { "probe NoAnswer@100" });
    QCOMPARE(sensor.log(), (QStringList { kConnected, QStringLiteral("Адрес 3: чтение версии ПО... ") }));
    QCOMPARE(sensor.link().sentFrames().size(), 1);
    QVERIFY(sensor.client().isConnected());
    // The shared resend count is untouched: the next ordinary request still gets its three resends.
    sensor.client().request(SensorRequests::readTxMode(0), endings("tx"));
    sensor.clock().advance(5000);
    // tx goes out at 5000, is resent at 6000, 7000 and 8000, and gives up at 9000: one probe frame
    // plus four tx frames makes five.
    QCOMPARE(endings.lines().last(), QStringLiteral("tx NoAnswer@9000"));
    QCOMPARE(sensor.link().sentFrames().size(), 5);
}

void tst_RequestEngine::probeCountsOnlyItsOwnAddress_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("ending");

    // The line arrives at 50 ms. The probe's own address ends the probe then; another address is
    // ignored, and the probe still times out at 100.
    QTest::newRow("its own address") << QByteArray("t4304820102FF\r") << "probe Acknowledged@50";
    QTest::newRow("another address, late for its own probe") << QByteArray("t4204820102FF\r") << "probe NoAnswer@100";
}

void tst_RequestEngine::probeCountsOnlyItsOwnAddress()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, ending);
    VirtualSensor sensor(muteSensor());
    Endings endings(sensor.clock());
    sensor.client().request(SensorRequests::probeFirmwareRevision(3, 100), endings("probe"));
    sensor.clock().advance(50);
    sensor.link().receive(line);
    sensor.clock().advance(1000);
    QCOMPARE(endings.lines(), QStringList { ending });
    QCOMPARE(sensor.link().sentFrames().size(), 1);
}

void tst_RequestEngine::notConnectedWaitsOnceWithoutResend()
{
    // With false as the second argument the client is not connected, so kConnected never appears
    // in the log and every write reports an error.
    VirtualSensor sensor(VirtualSensor::quietSensor(), false);
    QSignalSpy writeErrors(&sensor.client(), &SensorClient::logError);
    QSignalSpy ended(&sensor.client(), &SensorClient::requestEnded);
    Endings endings(sensor.clock());
    sensor.client().request(SensorRequests::readTxMode(0), endings("tx"));
    sensor.clock().advance(500);
    // Issued during the wait with the link closed: dropped at once without a word; its completion
    // runs when the line is free.
    sensor.client().request(SensorRequests::readSensitivity(0), endings("sens"));
    // requestEnded reports the cancellation at once, while the completion waits until tx's wait
    // ends at 1000; it then runs before tx's own completion, as the order of endings.lines()
    // shows.
    QCOMPARE(ended.count(), 1);
    QCOMPARE(ended.at(0).at(0).value<RequestResult>().outcome, RequestResult::Outcome::Cancelled);
    sensor.clock().advance(500);
    // The wait is over without a resend: the next request goes out, and waits once too.
    sensor.client().request(SensorRequests::readFirmwareRevision(0), endings("revision"));
    sensor.clock().advance(3000);

    QCOMPARE(sensor.log(), (QStringList { kTxModeRead, kRevisionRead }));
    QCOMPARE(endings.lines(), (QStringList { "sens Cancelled@1000", "tx NoAnswer@1000", "revision NoAnswer@2000" }));
    QCOMPARE(codesAndTimes(sensor.link().sentFrames()), (QStringList { "05@0", "02@1000" }));
    // The simulator saw no frames because the link was closed, and the log holds no resend lines.
    QVERIFY(sensor.requests().isEmpty());
    QCOMPARE(writeErrors.count(), 2); // the link reports each write to the closed port
}

void tst_RequestEngine::linkLostMidWaitEndsTheRequestAtOnce()
{
    VirtualSensor sensor(muteSensor());
    QSignalSpy connected(&sensor.client(), &SensorClient::connectedChanged);
    Endings endings(sensor.clock());
    sensor.client().request(SensorRequests::readTxMode(0), endings("tx"));
    sensor.clock().advance(100);
    sensor.client().request(SensorRequests::readSensitivity(0), endings("sens"));
    sensor.clock().advance(400);
    // Unplugging ends both the pending and the queued request synchronously at 500, before the
    // clock moves again.
    sensor.link().unplug();
    QCOMPARE(endings.sorted(), (QStringList { "sens Cancelled@500", "tx Cancelled@500" }));
    sensor.clock().advance(5000);

    // No resend and no give-up follow: the request ended with the link.
    QCOMPARE(sensor.log(),
        (QStringList { kConnected, kTxModeRead, kQueued, "{Связь с портом vsim0 потеряна}", kDisconnecting }));
    QCOMPARE(endings.lines().size(), 2);
    QCOMPARE(codesAndTimes(sensor.link().sentFrames()), QStringList { "05@0" });
    // Only one connectedChanged: the unplug reports the state, and no give-up follows to report it
    // again.
    QCOMPARE(connected.count(), 1);
    QVERIFY(!sensor.client().isConnected());
}

void tst_RequestEngine::completionRunsAfterWhatWasQueuedMeanwhile()
{
    // As the old recursive drain did: the caller of a request goes on only once everything queued
    // during its wait has gone out and ended, so its next request follows them.
    VirtualSensor sensor;
    QStringList seenByCompletion;
    // The completion snapshots what the simulator has seen and then issues another request. The
    // expected list shows both queued reads already answered when the completion runs at 6.
    sensor.client().request(SensorRequests::readTxMode(0), [&](const RequestResult& result) {
        seenByCompletion = codesAndTimes(sensor.requests());
        seenByCompletion << outcomeName(result.outcome) + QStringLiteral("@%1").arg(sensor.clock().nowMs());
        sensor.client().request(SensorRequests::readFirmwareRevision(0));
    });
    sensor.clock().advance(1);
    sensor.client().request(SensorRequests::readSensitivity(0));
    sensor.client().request(SensorRequests::readMeasEnable(0));
    sensor.clock().advance(100);

    QCOMPARE(seenByCompletion, (QStringList { "05@0", "06@2", "03@4", "Acknowledged@6" }));
    // The request issued inside the completion goes out at 6, after the two queued earlier and not
    // ahead of them.
    QCOMPARE(codesAndTimes(sensor.requests()), (QStringList { "05@0", "06@2", "03@4", "02@6" }));
    QCOMPARE(sensor.log(),
        (QStringList { kConnected, kTxModeRead, kQueued, kQueued + kOk, kSensitivityRead + kOk, kMeasEnRead + kOk,
            kRevisionRead + kOk }));
}

void tst_RequestEngine::readAllSettings_data()
{
    QTest::addColumn<SimConfig>("config");

    QTest::newRow("unpaced line, no telemetry") << VirtualSensor::quietSensor();
    // 57600 baud with telemetry between the answers, as the real line carries them.
    QTest::newRow("57600 baud, telemetry at 20 Hz") << SimConfig();
}

void tst_RequestEngine::readAllSettings()
{
    QFETCH(SimConfig, config);
    VirtualSensor sensor(config);
    int settings = 0;
    int revisions = 0;
    QObject::connect(&sensor.client(), &SensorClient::settingReceived, [&] { ++settings; });
    QObject::connect(&sensor.client(), &SensorClient::revisionReceived, [&] { ++revisions; });
    int heights = 0;
    QObject::connect(&sensor.client(), &SensorClient::selectedTargetReceived, [&] { ++heights; });
    // With nothing pending, each of the six reads goes out once the previous one is answered, so
    // none of them logs kQueued.
    sensor.client().readAllSettings();
    sensor.clock().advance(1000);

    QCOMPARE(sensor.log(),
        (QStringList { kConnected, kRevisionRead + kOk, kMeasEnRead + kOk, kThresholdRead + kOk,
            kDiagnosticRead + kOk, kTxModeRead + kOk, kSensitivityRead + kOk }));
    QStringList codes;
    for (const SimFrame& seen : sensor.requests())
        codes << QString::number(quint8(seen.frame.data.at(0)), 16);
    // QString::number does not zero-pad, hence "2" rather than "02"; the codes come in the same
    // order as the log lines above.
    QCOMPARE(codes, (QStringList { "2", "3", "4", "7e", "5", "6" }));
    // Five settings answers and one revision answer: the revision read emits revisionReceived, the
    // other five emit settingReceived.
    QCOMPARE(settings, 5);
    QCOMPARE(revisions, 1);
    // Target reports arrive only when the configuration sends telemetry, that is when rateHz is
    // above zero.
    QCOMPARE(heights > 0, config.rateHz > 0);
}

void tst_RequestEngine::readAllSettingsDuringAWaitQueuesAllSix()
{
    VirtualSensor sensor;
    sensor.client().request(SensorRequests::readTxMode(0));
    sensor.clock().advance(1);
    // All six reads are issued while tx is waiting, so each is queued, and tx's OK lands on the
    // sixth kQueued line.
    sensor.client().readAllSettings();
    sensor.clock().advance(100);

    QCOMPARE(sensor.log(),
        (QStringList { kConnected, kTxModeRead, kQueued, kQueued, kQueued, kQueued, kQueued, kQueued + kOk,
            kRevisionRead + kOk, kMeasEnRead + kOk, kThresholdRead + kOk, kDiagnosticRead + kOk, kTxModeRead + kOk,
            kSensitivityRead + kOk }));
    // The queued reads follow tx in readAllSettings' order, 2 ms apart.
    QCOMPARE(codesAndTimes(sensor.requests()),
        (QStringList { "05@0", "02@2", "03@4", "04@6", "7e@8", "05@10", "06@12" }));
}

void tst_RequestEngine::readAllSettingsGoesOnAfterAGiveUp()
{
    // The first read finds the sensor mute; the rest still go out, on the closed link, and each
    // waits its full time once.
    VirtualSensor sensor(muteSensor());
    sensor.client().readAllSettings();
    // 20000 ms covers the give-up at 4000 plus five 1000 ms waits.
    sensor.clock().advance(20000);

    QCOMPARE(sensor.log(),
        (QStringList { kConnected, kRevisionRead, resend(1), kRevisionRead, resend(2), kRevisionRead, resend(3),
            kRevisionRead, kGaveUp, kDisconnecting, kMeasEnRead, kThresholdRead, kDiagnosticRead, kTxModeRead,
            kSensitivityRead }));
    // After the give-up each read is sent once on the closed link and waits 1000 ms without a
    // resend: 03@4000, 04@5000 and so on up to 06@8000.
    QCOMPARE(codesAndTimes(sensor.link().sentFrames()),
        (QStringList { "02@0", "02@1000", "02@2000", "02@3000", "03@4000", "04@5000", "7e@6000", "05@7000",
            "06@8000" }));
    // The simulator saw only the four revision frames sent before the link closed.
    QCOMPARE(sensor.requests().size(), 4);
}

QTEST_GUILESS_MAIN(tst_RequestEngine)
#include "tst_requestengine.moc"
