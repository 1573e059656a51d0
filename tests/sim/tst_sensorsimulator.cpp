/*
 * Exercises the simulator core in virtual time through CoreDriver: SLCAN text goes in by write or
 * writeFrame, run moves the clock across every due time and returns the bytes for the tool, and
 * CoreDriver::frames parses them back into packets. The tests pin answers to configuration and
 * updater requests, adapter replies, timing from answerMs, lateMs, eraseMs and baud, saved
 * settings, telemetry cycles, injected faults during programming and several sensors in one core.
 * Helpers in the anonymous namespaces build payloads, replay the tool's update sequence and cut
 * telemetry into cycles.
 */
#include "CoreDriver.h"
#include "FirmwareImage.h"
#include "OrvelCodec.h"
#include "OrvelProtocol.h"

#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

using namespace OrvelProtocol;

// Registers SimReplyMode with the meta-type system so adapterRepliesAroundAnswers_data can use it
// as a column type.
Q_DECLARE_METATYPE(SimReplyMode)

class tst_SensorSimulator : public QObject {
    Q_OBJECT
private slots:
    void answers_data();
    void answers();
    void adapterRepliesAroundAnswers_data();
    void adapterRepliesAroundAnswers();
    void answerComesAfterAnswerMs();
    void identifierWriteMovesSensor();
    void savedSettingsSurviveNewCore();
    void stateFileAddressWins();
    void telemetryCycles();
    void telemetryFollowsMeasurementEnable();
    void nothingReachesToolWhileClosed();
    void updateProgramsImage();
    void updateWithBadChecksumRefused();
    void resentChunkIsViolation();
    void eraseLastsEraseMs();
    void muteAnswersNothing();
    void lateAnswers();
    void dropFirstRequests();
    void eraseNeverEnds();
    void faultStrikesOneRequest_data();
    void faultStrikesOneRequest();
    void resendsCountAsArrivals();
    void silentSpellTakesRequestsUnanswered();
    void garbageLeavesFramesIntact();
    void outputPacedAtBaud();
    void inputLineArrivesWithItsLastByte();
    void busyLineDropsWholeCycles();
    void observerSeesBothWays();
    void onBusFramesGoStraightInAndOut();

    // The tests from here on run several sensors in one core; settings(k) and programmedImage(k)
    // index them by their place in SimConfig::addresses, so with addresses { 1, 4 } index 0 is
    // address 1 and index 1 is address 4.
    void sensorsOnOneBusKeepTheirOwnSettings();
    void sensorsOnOneBusSaveTheirOwnEntries();
    void sharedStateFileOfOneSensorIsRefused();
    void telemetryOfSeveralSensorsInterleaves();
    void eachSensorOnOneBusHasItsOwnUpdater();

private:
    // A state file of one sensor saved at address 9; empty when it could not be written.
    QString stateFileAtAddress9(const QString& name);

    // Shared by all tests of the object; each test that persists settings uses its own file name
    // in it (restart.json, update.json, address.json, shared.json, single.json), so no test reads
    // another's state.
    QTemporaryDir dir_;
};

namespace {
// A configuration request: the code, up to three parameter bytes, then zeros, cut to kConfigDlc. A
// number spread over the parameters is little-endian: config(0x84, 0xE8, 0x03, 0x00) writes
// threshold 0x0003E8 = 1000, and the answer echoes the bytes as 84E80300.
QByteArray config(quint8 code, quint8 p0 = 0, quint8 p1 = 0, quint8 p2 = 0)
{
    const char bytes[] = { char(code), char(p0), char(p1), char(p2), 0, 0, 0 };
    return QByteArray(bytes, kConfigDlc);
}

// A seven-byte updater request: its code, 0x01 in the second byte, zeros after. The answer carries
// the code with its high bit set and a result byte, as 8301 for a ready status.
QByteArray updaterCommand(quint8 code)
{
    QByteArray request(7, '\0');
    request[0] = char(code);
    request[1] = 0x01;
    return request;
}

// A header request: kUpdrHeader, then the block's starting offset as 32-bit little-endian, so
// header(6) carries 06 00 00 00.
QByteArray header(quint32 offset)
{
    QByteArray request(5, '\0');
    request[0] = char(kUpdrHeader);
    qToLittleEndian(offset, request.data() + 1);
    return request;
}

// A test image of bodyBytes bytes following (13k + 5) mod 256, that is 05 12 1F 2C and on, with
// FirmwareImage::withChecksum adding the checksum. The data rows treat imageOf(232) as a 240-byte
// image.
QByteArray imageOf(int bodyBytes)
{
    QByteArray body;
    for (int k = 0; k < bodyBytes; ++k)
        body.append(char((k * 13 + 5) & 0xFF));
    return FirmwareImage::withChecksum(body);
}

// The tool's update procedure on the core, with the tool's own request frames, up to the
// programming: revision, key, mode, flash check, erase, status polls until ready.
void unlockAndErase(CoreDriver* driver, int address = 0)
{
    // The key has to come before mode, which is refused without it (8100 in answers_data). None of
    // these answers is checked here; a broken step shows later, at the flag write.
    driver->request(OrvelCodec::configRequest(address, kCodeFirmwareRevision));
    driver->request(OrvelCodec::updaterKey(address, programmingKey()));
    driver->request(OrvelCodec::updaterCommand(address, kUpdrMode, 1));
    driver->request(OrvelCodec::updaterCommand(address, kUpdrCheckFlash, 1));
    driver->request(OrvelCodec::updaterCommand(address, kUpdrErase, 1));
    // The erase runs eraseMs of virtual time; each poll lets up to 100 ms pass and the loop ends
    // at the first 8301 (ready). After 300 polls, 30 s, it returns anyway, so an erase that never
    // ends shows in what follows.
    for (int polls = 0; polls < 300; ++polls) {
        const QVector<CanPacket> status = driver->request(OrvelCodec::updaterCommand(address, kUpdrStatus, 0), 100000);
        if (!status.isEmpty() && status.last().data == QByteArray::fromHex("8301"))
            break;
    }
}

// The programming requests from `from` on: header, chunks, start for each block.
QVector<CanPacket> programFrames(const QByteArray& image, int address = 0, int from = 0)
{
    QVector<CanPacket> frames;
    int sent = from;
    // Block by block from offset `from`: a header with the block's first offset, chunks of
    // kChunkSize until the block holds kBlockSize bytes or a short chunk ends the image, then a
    // start. With the 6-byte chunks and 120-byte blocks the data rows assume, 240 bytes give
    // header, 20 chunks and start twice: 44 frames, indices 0 to 43.
    while (sent < image.size()) {
        frames.append(OrvelCodec::updaterHeader(address, quint32(sent)));
        int blockBytes = 0;
        int n = 0;
        do {
            const QByteArray chunk = image.mid(sent, kChunkSize);
            n = chunk.size();
            sent += n;
            blockBytes += n;
            frames.append(OrvelCodec::updaterData(address, reinterpret_cast<const quint8*>(chunk.constData()), n));
        } while (n == kChunkSize && blockBytes < kBlockSize);
        frames.append(OrvelCodec::updaterCommand(address, kUpdrStartProg, 1));
    }
    return frames;
}

CanPacket writeFlag(CoreDriver* driver, int address = 0)
{
    // The flag answer tells whether the image was taken: 8701 when it was, 8700 when it was
    // refused. A default CanPacket stands for no answer, so a comparison of its data fails
    // visibly.
    const QVector<CanPacket> flag = driver->request(OrvelCodec::updaterCommand(address, kUpdrWriteFlag, 1));
    return flag.isEmpty() ? CanPacket() : flag.last();
}

// The whole update; returns the answer to the flag write.
CanPacket update(CoreDriver* driver, const QByteArray& image, int address = 0)
{
    unlockAndErase(driver, address);
    // Each programming request gets the default 10 ms, room for an answer 2 ms after the write on
    // an unpaced line.
    for (const CanPacket& frame : programFrames(image, address))
        driver->request(frame);
    return writeFlag(driver, address);
}

// When the answers to each request left for the tool, seen through the frame observer.
class AnswerTimes {
public:
    explicit AnswerTimes(CoreDriver* driver)
        : driver_(driver)
    {
        // The observer holds `this`, so an AnswerTimes must stay alive while its driver runs; it
        // records only frames leaving for the tool, at the time they leave.
        driver->core().setFrameObserver([this](qint64 timeUs, bool fromTool, const CanPacket&) {
            if (!fromTool)
                times_.append(timeUs);
        });
    }

    // Sends `frame` and lets `waitUs` pass. Returns the milliseconds until the first answer, or -1;
    // `stream` gets every byte that left meanwhile.
    qint64 request(const CanPacket& frame, qint64 waitUs, QByteArray* stream = nullptr)
    {
        // Cleared for each request, so the first time is this frame's answer and no leftover.
        times_.clear();
        const qint64 sentUs = driver_->nowUs();
        driver_->writeFrame(frame.id, frame.data.left(frame.dlc));
        const QByteArray out = driver_->run(waitUs);
        if (stream)
            *stream = out;
        // Whole milliseconds from the write to the first answer: an answer 2000 us after the write
        // reads 2, one 1100 ms late reads 1100, and no answer frame at all gives -1.
        return times_.isEmpty() ? -1 : (times_.first() - sentUs) / 1000;
    }

private:
    CoreDriver* driver_;
    QVector<qint64> times_;
};

// One telemetry cycle: announced is the target count from the Target Status frame's first byte, -1
// for a frame out of place; infos counts the Target Info frames that followed; orvelInfo is set by
// the closing Orvel Info.
struct Cycle {
    int announced = -1;
    int infos = 0;
    bool orvelInfo = false;
};

// Cuts a telemetry stream into cycles, checking that each is Target Status, its infos, Orvel Info.
QVector<Cycle> cyclesOf(const QVector<CanPacket>& frames)
{
    QVector<Cycle> cycles;
    for (const CanPacket& frame : frames) {
        // Status opens a cycle; Info counts only while the last cycle is not closed by Orvel Info;
        // Orvel Info closes the last cycle. Anything else appends a cycle with announced -1, which
        // the callers' checks reject. Example: status with 2, info, info, Orvel Info gives {2, 2,
        // true}; one more info then adds {-1, 0, false}.
        const int kind = classOf(frame.id);
        if (kind == kTargetStatus)
            cycles.append(Cycle { quint8(frame.data.at(0)), 0, false });
        else if (kind == kTargetInfo && !cycles.isEmpty() && !cycles.last().orvelInfo)
            ++cycles.last().infos;
        else if (kind == kOrvelInfo && !cycles.isEmpty())
            cycles.last().orvelInfo = true;
        else
            cycles.append(Cycle()); // out of order: an invalid cycle
    }
    return cycles;
}
}

void tst_SensorSimulator::answers_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<QList<QByteArray>>("before"); // requests sent first, to the same identifier
    QTest::addColumn<int>("id");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("answer"); // the exact lines that follow the adapter's "z"

    const QList<QByteArray> none;
    // Answers are SLCAN lines: 't', three-digit identifier, length, data. The answer identifier is
    // the request's plus 0x200 (0x200 to 0x400, 0x250 to 0x450), the address is the second hex
    // digit, and the answered code has its high bit set: 02 becomes 82, followed by the revision
    // bytes 01 02 00.
    QTest::newRow("firmware revision") << 0 << none << 0x200 << config(0x02) << QByteArray("t400482010200\r");
    QTest::newRow("measurement enable") << 0 << none << 0x200 << config(0x03) << QByteArray("t400483010000\r");
    QTest::newRow("threshold") << 0 << none << 0x200 << config(0x04) << QByteArray("t400484320000\r");
    QTest::newRow("transmit mode") << 0 << none << 0x200 << config(0x05) << QByteArray("t400485010000\r");
    QTest::newRow("sensitivity") << 0 << none << 0x200 << config(0x06) << QByteArray("t400486050000\r");
    QTest::newRow("diagnostic result") << 0 << none << 0x200 << config(0x7E) << QByteArray("t4004FE010000\r");
    // Write codes already carry the high bit and are answered with the value now held; a read
    // after the write shows it was taken.
    QTest::newRow("write measurement off") << 0 << none << 0x200 << config(0x83, 0) << QByteArray("t400483000000\r");
    QTest::newRow("read after writing measurement off")
        << 0 << QList<QByteArray> { config(0x83, 0) } << 0x200 << config(0x03) << QByteArray("t400483000000\r");
    QTest::newRow("write threshold 1000")
        << 0 << none << 0x200 << config(0x84, 0xE8, 0x03, 0x00) << QByteArray("t400484E80300\r");
    // The threshold takes all three bytes: 0xFFFFFF, 16777215, is kept whole.
    QTest::newRow("read after writing threshold 16777215") << 0 << QList<QByteArray> { config(0x84, 0xFF, 0xFF, 0xFF) }
                                                           << 0x200 << config(0x04) << QByteArray("t400484FFFFFF\r");
    // Mode 7 is held and echoed as 1.
    QTest::newRow("write transmit mode 7 as 1")
        << 0 << none << 0x200 << config(0x85, 7) << QByteArray("t400485010000\r");
    QTest::newRow("write transmit mode 0") << 0 << none << 0x200 << config(0x85, 0) << QByteArray("t400485000000\r");
    QTest::newRow("write sensitivity 255") << 0 << none << 0x200 << config(0x86, 0xFF) << QByteArray("t400486FF0000\r");
    // The new identifier comes back in the last data byte, 0A, while the answer still leaves on
    // 0x400, the old address.
    QTest::newRow("write sensor identifier 10")
        << 0 << none << 0x200 << config(0x81, 0x0A) << QByteArray("t40048100000A\r");
    QTest::newRow("save") << 0 << none << 0x200 << config(0xFF, 0x01) << QByteArray("t4004FF010000\r");
    // Save needs 0x01 as its parameter; otherwise the answer is the code with its high bit
    // cleared, 7F, and zero data, the form every refusal below takes.
    QTest::newRow("save without confirmation refused")
        << 0 << none << 0x200 << config(0xFF, 0x00) << QByteArray("t40047F000000\r");
    QTest::newRow("read of code 1 refused") << 0 << none << 0x200 << config(0x01) << QByteArray("t400401000000\r");
    QTest::newRow("unknown code refused") << 0 << none << 0x200 << config(0x07) << QByteArray("t400407000000\r");
    QTest::newRow("short request refused")
        << 0 << none << 0x200 << QByteArray::fromHex("0200") << QByteArray("t400402000000\r");
    QTest::newRow("address 5") << 5 << none << 0x250 << config(0x05) << QByteArray("t450485010000\r");
    QTest::newRow("address 15") << 15 << none << 0x2F0 << config(0x02) << QByteArray("t4F0482010200\r");
    // The core holds only address 5, so a request to address 0 gets nothing; only the adapter's z
    // for the transmit remains.
    QTest::newRow("another sensor's address") << 5 << none << 0x200 << config(0x02) << QByteArray();
    // 0x400 is the class answers go out on, so a frame there is no request and nothing answers it.
    QTest::newRow("not a request class") << 0 << none << 0x400 << config(0x02) << QByteArray();
    // Updater answers leave 0x200 above the request, on 0x300, with two bytes: the code with its
    // high bit set and a result, 01 meaning ready.
    QTest::newRow("updater status") << 0 << none << 0x100 << updaterCommand(0x03) << QByteArray("t30028301\r");
    QTest::newRow("updater key") << 0 << none << 0x100 << programmingKey() << QByteArray("t30028001\r");
    QTest::newRow("updater mode after the key")
        << 0 << QList<QByteArray> { programmingKey() } << 0x100 << updaterCommand(0x81) << QByteArray("t30028101\r");
    QTest::newRow("updater mode without the key refused")
        << 0 << none << 0x100 << updaterCommand(0x81) << QByteArray("t30028100\r");
    // Address 3's updater listens on 0x130 and answers on 0x330.
    QTest::newRow("updater at address 3") << 3 << none << 0x130 << updaterCommand(0x03) << QByteArray("t33028301\r");
}

void tst_SensorSimulator::answers()
{
    QFETCH(int, address);
    QFETCH(QList<QByteArray>, before);
    QFETCH(int, id);
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, answer);

    SimConfig simConfig = quietConfig();
    simConfig.addresses = { address };
    CoreDriver driver(simConfig);
    driver.openChannel();
    // The earlier requests go to the row's identifier with 10 ms each; their output is dropped so
    // it cannot reach the compared stream.
    for (const QByteArray& request : before) {
        driver.writeFrame(id, request);
        driver.run(10000);
    }
    driver.writeFrame(id, payload);
    // One second covers any answer; the stream must be exactly the adapter's z for the last
    // transmit followed by the row's lines.
    QCOMPARE(driver.run(1000000), "z\r" + answer);
}

void tst_SensorSimulator::adapterRepliesAroundAnswers_data()
{
    QTest::addColumn<SimReplyMode>("mode");
    QTest::addColumn<QByteArray>("expected");
    // Lawicel answers each of C, S8 and O with CR and the transmit with z and CR; Cr gives CR for
    // all four; Silent sends only the sensor's answer.
    QTest::newRow("lawicel") << SimReplyMode::Lawicel << QByteArray("\r\r\rz\rt400485010000\r");
    QTest::newRow("cr") << SimReplyMode::Cr << QByteArray("\r\r\r\rt400485010000\r");
    QTest::newRow("silent") << SimReplyMode::Silent << QByteArray("t400485010000\r");
}

void tst_SensorSimulator::adapterRepliesAroundAnswers()
{
    QFETCH(SimReplyMode, mode);
    QFETCH(QByteArray, expected);
    SimConfig simConfig = quietConfig();
    simConfig.replies = mode;
    CoreDriver driver(simConfig);
    // The commands go in without openChannel's run, so their replies land in the compared stream.
    driver.write("C\rS8\rO\r");
    driver.writeFrame(0x200, config(0x05));
    QCOMPARE(driver.run(1000000), expected);
}

void tst_SensorSimulator::answerComesAfterAnswerMs()
{
    SimConfig simConfig = quietConfig();
    simConfig.answerMs = 40;
    CoreDriver driver(simConfig);
    driver.openChannel();
    driver.writeFrame(0x200, config(0x02));
    // The adapter's z is immediate; the answer is due exactly answerMs after the write, so one
    // microsecond short of 40 ms only z has left.
    QCOMPARE(driver.run(40000 - 1), QByteArray("z\r"));
    QCOMPARE(driver.run(1), QByteArray("t400482010200\r"));
}

void tst_SensorSimulator::identifierWriteMovesSensor()
{
    CoreDriver driver(quietConfig());
    driver.openChannel();
    // Writing identifier 7 moves the sensor: 0x200 falls silent and 0x270 answers on 0x470.
    QCOMPARE(driver.request(0x200, config(0x81, 0x07)).size(), 1);
    QVERIFY(driver.request(0x200, config(0x02)).isEmpty());
    const QVector<CanPacket> answer = driver.request(0x270, config(0x02));
    QCOMPARE(answer.size(), 1);
    QCOMPARE(answer.first().id, 0x470);
    // Updater requests follow the sensor to its new address as well.
    QVERIFY(driver.request(0x100, updaterCommand(0x03)).isEmpty());
    // The updater at address 7 listens on 0x170.
    QCOMPARE(driver.request(0x170, updaterCommand(0x03)).size(), 1);
}

void tst_SensorSimulator::savedSettingsSurviveNewCore()
{
    SimConfig simConfig = quietConfig();
    simConfig.statePath = dir_.filePath("restart.json");
    {
        // The scope ends the first core before the second reads the same file. Threshold 0x002710
        // (10000), sensitivity 5 and identifier 3 are written, and the save goes to 0x230, the new
        // address.
        CoreDriver driver(simConfig);
        driver.openChannel();
        driver.request(0x200, config(0x84, 0x10, 0x27, 0x00));
        driver.request(0x200, config(0x86, 0x05));
        driver.request(0x200, config(0x81, 0x03));
        driver.request(0x230, config(0xFF, 0x01));
        driver.request(0x230, config(0x85, 0x00)); // after the save: lost
    }
    CoreDriver restarted(simConfig);
    QVERIFY(restarted.core().stateError().isEmpty());
    restarted.openChannel();
    QVERIFY2(restarted.request(0x200, config(0x04)).isEmpty(), "the saved address holds");
    QCOMPARE(restarted.request(0x230, config(0x04)).value(0).data, QByteArray::fromHex("84102700"));
    QCOMPARE(restarted.request(0x230, config(0x06)).value(0).data, QByteArray::fromHex("86050000"));
    // Transmit mode reads 1 again: the write of 0 came after the save and was not kept.
    QCOMPARE(restarted.request(0x230, config(0x05)).value(0).data, QByteArray::fromHex("85010000"));
}

QString tst_SensorSimulator::stateFileAtAddress9(const QString& name)
{
    QFile file(dir_.filePath(name));
    // One object holding only sensorId: the single-sensor form of a state file.
    const QByteArray state = R"({"sensorId": 9})";
    return file.open(QIODevice::WriteOnly) && file.write(state) == state.size() ? file.fileName() : QString();
}

void tst_SensorSimulator::stateFileAddressWins()
{
    // The file's address 9 overrides the configured address 2, and the core leaves a notice naming
    // it.
    const QString path = stateFileAtAddress9("address.json");
    QVERIFY(!path.isEmpty());
    SimConfig simConfig = quietConfig();
    simConfig.statePath = path;
    simConfig.addresses = { 2 };
    CoreDriver driver(simConfig);
    QCOMPARE(driver.core().settings().sensorId, quint8(9));
    QVERIFY2(driver.core().takeNotices().join(' ').contains("address 9"), "the operator is told");
}

void tst_SensorSimulator::telemetryCycles()
{
    SimConfig simConfig;
    simConfig.baud = 0;
    simConfig.rateHz = 20;
    simConfig.addresses = { 4 };
    CoreDriver driver(simConfig);
    driver.openChannel();
    QVector<qint64> statusTimes;
    driver.core().setFrameObserver([&statusTimes](qint64 timeUs, bool fromTool, const CanPacket& frame) {
        if (!fromTool && classOf(frame.id) == kTargetStatus)
            statusTimes.append(timeUs);
    });
    // Thirty seconds at 20 Hz; every frame must come from address 4 with eight data bytes.
    const QVector<CanPacket> frames = CoreDriver::frames(driver.run(30 * 1000000));
    for (const CanPacket& frame : frames) {
        QCOMPARE(addressOf(frame.id), 4);
        QCOMPARE(frame.dlc, 8);
    }
    const QVector<Cycle> cycles = cyclesOf(frames);
    // 30 s at 20 Hz gives 600 cycles, each whole and in order.
    QCOMPARE(cycles.size(), 30 * 20);
    int withTargets = 0;
    for (const Cycle& cycle : cycles) {
        // A status announces 0 to 8 targets and exactly that many info frames must follow.
        QVERIFY(cycle.announced >= 0 && cycle.announced <= 8);
        QCOMPARE(cycle.infos, cycle.announced);
        QVERIFY(cycle.orvelInfo);
        withTargets += cycle.announced > 0 ? 1 : 0;
    }
    // At least one cycle must carry targets, so the info counting is exercised on more than empty
    // cycles.
    QVERIFY(withTargets > 0);
    // Status frames leave on a fixed beat: 1 s / 20 = 50000 us apart.
    for (int k = 1; k < statusTimes.size(); ++k)
        QCOMPARE(statusTimes[k] - statusTimes[k - 1], qint64(50000));
}

void tst_SensorSimulator::telemetryFollowsMeasurementEnable()
{
    SimConfig simConfig;
    simConfig.baud = 0;
    CoreDriver driver(simConfig);
    driver.openChannel();
    // Measurement off must stop telemetry; the 100 ms run drains a cycle already queued before two
    // quiet seconds are checked.
    driver.request(0x200, config(0x83, 0));
    driver.run(100000); // what was under way
    QVERIFY(CoreDriver::frames(driver.run(2000000)).isEmpty());
    driver.request(0x200, config(0x83, 1));
    // Turning measurement on again must bring back 20 whole cycles in one second at the default
    // rate.
    QCOMPARE(cyclesOf(CoreDriver::frames(driver.run(1000000))).size(), 20);
}

void tst_SensorSimulator::nothingReachesToolWhileClosed()
{
    SimConfig simConfig;
    simConfig.baud = 0;
    CoreDriver driver(simConfig);
    // Before the channel is opened nothing leaves, telemetry included.
    QCOMPARE(driver.run(1000000), QByteArray());
    driver.writeFrame(0x200, config(0x02));
    // A transmit on a closed channel is answered with BEL, the SLCAN error reply, and never counts
    // as a frame from the tool.
    QCOMPARE(driver.run(100000), QByteArray("\a"));
    QCOMPARE(driver.core().stats().framesFromTool, 0);
    driver.openChannel();
    QVERIFY(!CoreDriver::frames(driver.run(1000000)).isEmpty());
    // Closing with C stops output: the 100 ms run takes what was queued, after which a full second
    // brings no bytes.
    driver.write("C\r");
    driver.run(100000);
    QCOMPARE(driver.run(1000000), QByteArray());
}

void tst_SensorSimulator::updateProgramsImage()
{
    SimConfig simConfig = quietConfig();
    simConfig.statePath = dir_.filePath("update.json");
    // At address 6 the updater listens on 0x160 and answers on 0x360.
    simConfig.addresses = { 6 };
    CoreDriver driver(simConfig);
    QList<QByteArray> sunk;
    // The sink gets each programmed image with the sensor's index; one update must reach it once.
    driver.core().setImageSink([&sunk](int, const QByteArray& image) { sunk.append(image); });
    driver.openChannel();
    const QByteArray image = imageOf(1000);
    const CanPacket flag = update(&driver, image, 6);
    QCOMPARE(flag.id, 0x360);
    QCOMPARE(flag.data, QByteArray::fromHex("8701"));
    QCOMPARE(driver.core().programmedImage(), image);
    QCOMPARE(sunk, QList<QByteArray> { image });
    QCOMPARE(driver.core().stats().violations, 0);
    QCOMPARE(driver.core().stats().imagesProgrammed, 1);
    // Programming raises the last revision byte, 82010200 to 82010201.
    QCOMPARE(driver.request(0x260, config(0x02)).value(0).data, QByteArray::fromHex("82010201"));

    // A new core on the same state file reads revision {1, 2, 1}, so the update's result was
    // saved.
    CoreDriver restarted(simConfig);
    QCOMPARE(restarted.core().settings().firmwareRevision, (std::array<quint8, 3> { { 1, 2, 1 } }));
}

void tst_SensorSimulator::updateWithBadChecksumRefused()
{
    CoreDriver driver(quietConfig());
    driver.openChannel();
    QByteArray image = imageOf(240);
    // Changing the first byte breaks the checksum imageOf added: the flag write answers 8700,
    // nothing is programmed and the revision stays 82010200.
    image[0] = char(image.at(0) + 1);
    QCOMPARE(update(&driver, image).data, QByteArray::fromHex("8700"));
    QVERIFY(driver.core().programmedImage().isEmpty());
    QCOMPARE(driver.core().stats().imagesRefused, 1);
    QCOMPARE(driver.request(0x200, config(0x02)).value(0).data, QByteArray::fromHex("82010200"));
}

void tst_SensorSimulator::resentChunkIsViolation()
{
    CoreDriver driver(quietConfig());
    driver.openChannel();
    driver.request(0x100, programmingKey());
    driver.request(0x100, updaterCommand(kUpdrMode));
    driver.request(0x100, updaterCommand(kUpdrCheckFlash));
    driver.request(0x100, updaterCommand(kUpdrErase));
    // Two seconds for the erase to end before programming starts.
    driver.run(2000000);
    const QByteArray chunk = QByteArray::fromHex("85010203040506");
    driver.request(0x100, header(0));
    driver.request(0x100, chunk);
    driver.request(0x100, chunk); // a resend after a late answer: the sensor cannot tell it apart
    driver.request(0x100, updaterCommand(kUpdrStartProg));
    // The two 6-byte chunks after header 0 left the block ending at offset 12; a header at 6, as
    // if the second chunk were one, is refused with 8400 and counted as one violation whose text
    // names 12.
    QCOMPARE(driver.request(0x100, header(6)).value(0).data, QByteArray::fromHex("8400"));
    QCOMPARE(driver.core().stats().violations, 1);
    QVERIFY(driver.core().recentViolations().last().contains("ended at 12"));
}

void tst_SensorSimulator::eraseLastsEraseMs()
{
    SimConfig simConfig = quietConfig();
    simConfig.eraseMs = 700;
    CoreDriver driver(simConfig);
    driver.openChannel();
    // Waits of 0 keep the clock still, so the erase is written at a known time.
    driver.request(0x100, programmingKey(), 0);
    driver.request(0x100, updaterCommand(kUpdrMode), 0);
    driver.request(0x100, updaterCommand(kUpdrCheckFlash), 0);
    driver.writeFrame(0x100, updaterCommand(kUpdrErase));
    const qint64 erasedAtUs = driver.nowUs();
    driver.run(10000);
    // Ready exactly eraseMs after the erase: at 700000 us, not one microsecond before.
    QVERIFY(!driver.core().updaterReady(erasedAtUs + 700000 - 1));
    QVERIFY(driver.core().updaterReady(erasedAtUs + 700000));
    // This status goes out 10 ms after the erase and is answered 2 ms later, inside the 700 ms, so
    // it reads 8300. The 600 ms and 90 ms runs then bring the clock to 700 ms after the erase, and
    // the next status reads 8301.
    QCOMPARE(driver.request(0x100, updaterCommand(kUpdrStatus), 600000).value(0).data, QByteArray::fromHex("8300"));
    driver.run(90000);
    QCOMPARE(driver.request(0x100, updaterCommand(kUpdrStatus)).value(0).data, QByteArray::fromHex("8301"));
}

void tst_SensorSimulator::muteAnswersNothing()
{
    SimConfig simConfig = quietConfig();
    simConfig.mute = true;
    CoreDriver driver(simConfig);
    driver.openChannel();
    // A mute sensor answers neither configuration nor updater requests and does not apply the
    // measurement-off write.
    driver.writeFrame(0x200, config(0x83, 0));
    QCOMPARE(driver.run(5000000), QByteArray("z\r")); // the adapter is still there
    driver.writeFrame(0x100, updaterCommand(kUpdrStatus));
    QCOMPARE(driver.run(5000000), QByteArray("z\r"));
    QVERIFY2(driver.core().settings().measurementEnabled, "a muted sensor took nothing in");
}

void tst_SensorSimulator::lateAnswers()
{
    SimConfig simConfig = quietConfig();
    simConfig.lateMs = 1500;
    CoreDriver driver(simConfig);
    driver.openChannel();
    driver.writeFrame(0x200, config(0x05));
    // lateMs replaces the normal delay: the answer is due exactly 1.5 s after the write.
    QCOMPARE(driver.run(1500000 - 1), QByteArray("z\r"));
    QCOMPARE(driver.run(1), QByteArray("t400485010000\r"));
}

void tst_SensorSimulator::dropFirstRequests()
{
    SimConfig simConfig = quietConfig();
    simConfig.dropFirst = 2;
    CoreDriver driver(simConfig);
    driver.openChannel();
    // dropFirst 2 drops this sensor's first two requests whatever their class: here a
    // configuration write, then an updater status.
    QVERIFY(driver.request(0x200, config(0x83, 0)).isEmpty());
    QVERIFY(driver.request(0x100, updaterCommand(kUpdrStatus)).isEmpty());
    QVERIFY(driver.request(0x2A0, config(0x02)).isEmpty()); // another node's request is not counted
    // The third is answered, and measurement still reads enabled (83 01): the dropped write of 0
    // was not applied.
    QCOMPARE(driver.request(0x200, config(0x03)).value(0).data, QByteArray::fromHex("83010000"));
}

void tst_SensorSimulator::eraseNeverEnds()
{
    SimConfig simConfig = quietConfig();
    simConfig.eraseNever = true;
    CoreDriver driver(simConfig);
    driver.openChannel();
    driver.request(0x100, programmingKey());
    driver.request(0x100, updaterCommand(kUpdrMode));
    driver.request(0x100, updaterCommand(kUpdrCheckFlash));
    driver.request(0x100, updaterCommand(kUpdrErase));
    // Ten polls of 60 s each, ten minutes of virtual time, all answered 8300: the erase never
    // reports ready.
    for (int poll = 0; poll < 10; ++poll)
        QCOMPARE(
            driver.request(0x100, updaterCommand(kUpdrStatus), 60000000).value(0).data, QByteArray::fromHex("8300"));
}

namespace {
// eraseMs 0 makes unlockAndErase's first status poll read ready; a fault text that does not parse
// ends the whole test binary through qFatal with the parser's message.
SimConfig faultyConfig(const QStringList& faults)
{
    SimConfig config = quietConfig();
    config.eraseMs = 0;
    for (const QString& text : faults) {
        QString error;
        const std::optional<SimFault> fault = SimFault::parse(text, &error);
        if (!fault)
            qFatal("%s", qPrintable(error));
        config.faults.append(*fault);
    }
    return config;
}
}

void tst_SensorSimulator::faultStrikesOneRequest_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("struck"); // index among the programming requests of a 240-byte image
    QTest::addColumn<qint64>("delayMs"); // of the struck request's answer, -1 for none
    QTest::addColumn<bool>("burst");
    QTest::addColumn<bool>("programmed");

    // Header 0 at 0, chunks at 1 to 20, start at 21; header 120 at 22, chunks at 23 to 42, start at 43.
    QTest::newRow("late chunk") << "late:data:3:1100" << 3 << qint64(1100) << false << true;
    // Fault text is kind:target:k, with ms for late answers; k counts arrivals of that target, so
    // the second header is the block at 120, index 22.
    QTest::newRow("late header") << "late:header:2:1500" << 22 << qint64(1500) << false << true;
    // Data arrival 40 is the last chunk of the second block, index 42.
    QTest::newRow("answer to the last chunk lost") << "lose-answer:data:40" << 42 << qint64(-1) << false << true;
    QTest::newRow("answer to a header lost") << "lose-answer:header:1" << 0 << qint64(-1) << false << true;
    QTest::newRow("answer to a start lost") << "lose-answer:start:2" << 43 << qint64(-1) << false << true;
    // A lost request leaves a hole in the image, so the flag write is refused and nothing is
    // programmed; lost answers leave the image whole.
    QTest::newRow("chunk lost") << "lose-request:data:7" << 7 << qint64(-1) << false << false;
    QTest::newRow("header lost") << "lose-request:header:2" << 22 << qint64(-1) << false << false;
    QTest::newRow("start lost") << "lose-request:start:1" << 21 << qint64(-1) << false << false;
    // The burst precedes an answer still due after 2 ms, so the stream grows but holds one frame.
    QTest::newRow("garbage ahead of an answer") << "garbage-burst:data:5" << 5 << qint64(2) << true << true;
}

void tst_SensorSimulator::faultStrikesOneRequest()
{
    QFETCH(QString, fault);
    QFETCH(int, struck);
    QFETCH(qint64, delayMs);
    QFETCH(bool, burst);
    QFETCH(bool, programmed);

    CoreDriver driver(faultyConfig({ fault }));
    driver.openChannel();
    AnswerTimes answers(&driver);
    unlockAndErase(&driver);
    const QByteArray image = imageOf(232);
    const QVector<CanPacket> frames = programFrames(image);
    // One undisturbed programming request's stream is the adapter's z and a two-byte updater
    // answer, 12 bytes; a longer one means garbage came with it.
    const int quietStreamBytes = int(strlen("z\rt30028501\r"));
    for (int k = 0; k < frames.size(); ++k) {
        QByteArray stream;
        // Each request gets 2 s, room for the 1500 ms late answer; undisturbed requests answer in
        // 2 ms.
        QCOMPARE(answers.request(frames.at(k), 2000000, &stream), k == struck ? delayMs : 2);
        QCOMPARE(stream.size() > quietStreamBytes, k == struck && burst);
        // A late answer still arrives within the window and counts as a frame; lost requests and
        // lost answers give none.
        QCOMPARE(CoreDriver::frames(stream).size(), k == struck && delayMs < 0 ? 0 : 1);
    }
    QCOMPARE(writeFlag(&driver).data, QByteArray::fromHex(programmed ? "8701" : "8700"));
    QCOMPARE(driver.core().programmedImage(), programmed ? image : QByteArray());
}

void tst_SensorSimulator::resendsCountAsArrivals()
{
    // Data arrivals 2 and 3 lose their answers: the second chunk, index 2, is sent three times and
    // only its third arrival, data arrival 4, is answered.
    CoreDriver driver(faultyConfig({ "lose-answer:data:2", "lose-answer:data:3" }));
    driver.openChannel();
    AnswerTimes answers(&driver);
    unlockAndErase(&driver);
    const QByteArray image = imageOf(232);
    const QVector<CanPacket> frames = programFrames(image);
    QCOMPARE(answers.request(frames.at(0), 1000000), 2);
    QCOMPARE(answers.request(frames.at(1), 1000000), 2);
    // The second chunk goes out three times, taken each time; then the block again from its header.
    for (const qint64 expected : { -1, -1, 2 })
        QCOMPARE(answers.request(frames.at(2), 1000000), expected);
    // Resending the whole image from header 0, every request answered in 2 ms, leaves no
    // violation: the header starts the block over after the repeated chunk.
    for (const CanPacket& frame : frames)
        QCOMPARE(answers.request(frame, 10000), 2);
    QCOMPARE(writeFlag(&driver).data, QByteArray::fromHex("8701"));
    QCOMPARE(driver.core().programmedImage(), image);
    QCOMPARE(driver.core().stats().violations, 0);
}

void tst_SensorSimulator::silentSpellTakesRequestsUnanswered()
{
    // The second counted request starts 1000 ms of silence. From the first status at T, the second
    // goes at T+500 and starts the spell until T+1500; the configuration write at T+1000 and the
    // status at T+1499 fall inside it, and the status at T+1999 is answered again.
    CoreDriver driver(faultyConfig({ "silent:request:2:1000" }));
    driver.openChannel();
    AnswerTimes answers(&driver);
    const CanPacket status = OrvelCodec::updaterCommand(0, kUpdrStatus, 0);
    QCOMPARE(answers.request(status, 500000), 2);
    QCOMPARE(answers.request(status, 500000), -1);
    // Configuration requests are not counted, but fall silent too.
    QCOMPARE(answers.request(OrvelCodec::configRequest(0, kCodeMeasEnable | kAnswerFlag, 0), 499000), -1);
    QVERIFY2(!driver.core().settings().measurementEnabled, "taken though not answered");
    QCOMPARE(answers.request(status, 500000), -1);
    QCOMPARE(answers.request(status, 500000), 2);
}

void tst_SensorSimulator::garbageLeavesFramesIntact()
{
    SimConfig clean;
    clean.baud = 57600;
    clean.rateHz = 20;
    SimConfig noisy = clean;
    noisy.garbage = true;
    // The two cores differ only in garbage, so they must produce the same frames; 50 threshold
    // reads of 100 ms each at 57600 baud with 20 Hz telemetry give both streams answers and
    // cycles.
    CoreDriver cleanDriver(clean);
    CoreDriver noisyDriver(noisy);
    QByteArray cleanStream, noisyStream;
    for (CoreDriver* driver : { &cleanDriver, &noisyDriver }) {
        driver->openChannel();
        QByteArray& stream = driver == &cleanDriver ? cleanStream : noisyStream;
        for (int k = 0; k < 50; ++k) {
            driver->writeFrame(0x200, config(0x04));
            stream += driver->run(100000);
        }
    }
    // The same frames reach the tool's parser; the garbage is in between.
    const QVector<CanPacket> cleanFrames = CoreDriver::frames(cleanStream);
    const QVector<CanPacket> noisyFrames = CoreDriver::frames(noisyStream);
    QCOMPARE(noisyFrames.size(), cleanFrames.size());
    for (int k = 0; k < cleanFrames.size(); ++k) {
        QCOMPARE(noisyFrames[k].id, cleanFrames[k].id);
        QCOMPARE(noisyFrames[k].data, cleanFrames[k].data);
    }
    QVERIFY(noisyStream.size() > cleanStream.size());
    // Each kind of noise must appear: BEL, stray lines starting with T, r or R after a CR, empty
    // lines, and bytes of 0x80 and above.
    for (const char* kind : { "\a", "\rT", "\rr", "\rR", "\r\r" })
        QVERIFY2(noisyStream.contains(kind), kind);
    QVERIFY2(
        std::any_of(noisyStream.cbegin(), noisyStream.cend(), [](char c) { return quint8(c) >= 0x80; }), "junk bytes");
}

void tst_SensorSimulator::outputPacedAtBaud()
{
    SimConfig simConfig;
    simConfig.baud = 9600; // 960 bytes a second
    simConfig.rateHz = 50; // far more than the line carries
    CoreDriver driver(simConfig);
    driver.openChannel();
    QVector<qint64> byteTimes; // when each byte left, in steps of 100 us
    for (int step = 0; step < 30000; ++step) {
        // Bytes are stamped with the end of their 100 us step, so each time may be up to 100 us
        // late; the checks below allow for that.
        const QByteArray out = driver.run(100);
        for (int k = 0; k < out.size(); ++k)
            byteTimes.append(driver.nowUs());
    }
    QVERIFY(byteTimes.size() > 2500);
    // No n bytes in less than the line needs for them, at any point of the stream.
    const double byteUs = 10 * 1e6 / 9600;
    for (int k = 100; k < byteTimes.size(); ++k)
        QVERIFY(byteTimes[k] - byteTimes[k - 100] >= 99 * byteUs - 100);
    // And the line is kept busy: three seconds carry close to 2880 bytes.
    QVERIFY2(byteTimes.size() > 2700 && byteTimes.size() <= 2881, qPrintable(QString::number(byteTimes.size())));
    // 50 Hz telemetry is more than 9600 baud carries, so cycles must have been dropped and
    // counted.
    QVERIFY(driver.core().stats().cyclesSkipped > 0);
}

void tst_SensorSimulator::inputLineArrivesWithItsLastByte()
{
    SimConfig simConfig = quietConfig();
    simConfig.baud = 57600;
    simConfig.answerMs = 0;
    CoreDriver driver(simConfig);
    driver.openChannel();
    QVector<qint64> arrivals;
    driver.core().setFrameObserver([&arrivals](qint64 timeUs, bool fromTool, const CanPacket&) {
        if (fromTool)
            arrivals.append(timeUs);
    });
    const qint64 writtenUs = driver.nowUs();
    QByteArray burst;
    for (int k = 0; k < 10; ++k)
        burst += SlcanCodec::buildFrame(0x200, 7, config(0x05)); // 20 bytes each
    driver.write(burst);
    driver.run(1000000);
    QCOMPARE(arrivals.size(), 10);
    for (int k = 0; k < 10; ++k) {
        // Frame k is complete once (k + 1) × 20 bytes have crossed at 57600 baud, 3472.2 us per
        // frame: the first arrives at about 3472 us, the tenth at about 34722 us; the k + 1 us
        // slack allows a microsecond of rounding per frame.
        const double lineUs = 20.0 * (k + 1) * 10 * 1e6 / 57600;
        QVERIFY2(arrivals[k] - writtenUs >= lineUs && arrivals[k] - writtenUs <= lineUs + k + 1,
            qPrintable(QString("%1 vs %2").arg(arrivals[k] - writtenUs).arg(lineUs)));
    }
}

void tst_SensorSimulator::busyLineDropsWholeCycles()
{
    SimConfig simConfig;
    simConfig.baud = 9600;
    simConfig.rateHz = 50;
    CoreDriver driver(simConfig);
    driver.openChannel();
    QByteArray stream = driver.run(10 * 1000000);
    // Cycles due before the close: elapsed time over the 20000 us period of 50 Hz; openChannel's
    // 20 ms plus ten seconds make 10020000 us, 501 cycles.
    const qint64 cyclesBeforeClose = (driver.nowUs() - CoreDriver::kStartUs) / (1000000 / 50);
    driver.write("C\r"); // no cycles after this; what is queued still leaves
    stream += driver.run(2 * 1000000);
    const QVector<Cycle> cycles = cyclesOf(CoreDriver::frames(stream));
    QVERIFY(cycles.size() > 10);
    for (const Cycle& cycle : cycles)
        QVERIFY(cycle.infos == cycle.announced && cycle.orvelInfo);
    // Every due cycle either reached the tool whole or was counted as skipped; none is cut and
    // none goes missing.
    QCOMPARE(cycles.size() + driver.core().stats().cyclesSkipped, int(cyclesBeforeClose));
}

void tst_SensorSimulator::observerSeesBothWays()
{
    CoreDriver driver(quietConfig());
    driver.openChannel();
    struct Seen {
        qint64 timeUs;
        bool fromTool;
        int id;
    };
    QVector<Seen> seen;
    driver.core().setFrameObserver([&seen](qint64 timeUs, bool fromTool, const CanPacket& frame) {
        seen.append({ timeUs, fromTool, frame.id });
    });
    const qint64 sentUs = driver.nowUs();
    // On an unpaced line the request is seen at its write time and the answer 2000 us later.
    driver.request(0x200, config(0x02));
    QCOMPARE(seen.size(), 2);
    QVERIFY(seen[0].fromTool && seen[0].id == 0x200 && seen[0].timeUs == sentUs);
    QVERIFY(!seen[1].fromTool && seen[1].id == 0x400 && seen[1].timeUs == sentUs + 2000);
    QCOMPARE(driver.core().stats().framesFromTool, 1);
    QCOMPARE(driver.core().stats().framesToTool, 1);
}

// On a bus there is no adapter: no channel to open, no replies, frames in and out as they are.
void tst_SensorSimulator::onBusFramesGoStraightInAndOut()
{
    SimConfig simConfig;
    simConfig.bus = QStringLiteral("virtualcan:can0");
    simConfig.rateHz = 20;
    simConfig.answerMs = 40;
    // With bus set the core runs without CoreDriver: frames go in by receiveFrame and out by
    // takeFrames, and takeOutput yields no bytes.
    SensorSimulator core(simConfig, CoreDriver::kStartUs);
    qint64 nowUs = CoreDriver::kStartUs + 1000;
    QCOMPARE(core.takeOutput(nowUs), QByteArray());
    core.receiveFrame({ 0x200, kConfigDlc, config(0x02) }, nowUs);
    // answerMs 40: nothing is due until exactly 40000 us after the request.
    QVERIFY(core.takeFrames(nowUs + 40000 - 1).isEmpty());
    const QVector<CanPacket> answer = core.takeFrames(nowUs + 40000);
    QCOMPARE(answer.size(), 1);
    QCOMPARE(answer.first().id, 0x400);
    QCOMPARE(answer.first().data, QByteArray::fromHex("82010200"));

    // Telemetry flows at once, 20 cycles a second, with nothing opened first.
    QVector<CanPacket> telemetry;
    // Walks the core's own due times up to one second after start, collecting what each yields; 19
    // whole cycles are expected in that span.
    for (nowUs = core.nextDueUs(); nowUs < CoreDriver::kStartUs + 1000000; nowUs = core.nextDueUs())
        telemetry += core.takeFrames(nowUs);
    QCOMPARE(cyclesOf(telemetry).size(), 19);
    QCOMPARE(core.stats().framesFromTool, 1);
    // Frames to the tool are the one answer plus every telemetry frame.
    QCOMPARE(core.stats().framesToTool, 1 + telemetry.size());
}

void tst_SensorSimulator::sensorsOnOneBusKeepTheirOwnSettings()
{
    SimConfig simConfig = quietConfig();
    simConfig.addresses = { 1, 4, 9 };
    CoreDriver driver(simConfig);
    driver.openChannel();
    QCOMPARE(driver.core().sensorCount(), 3);
    // Each answers on its own address only, once.
    for (const int address : { 1, 4, 9 }) {
        // requestId puts the address in the identifier: address 4's configuration requests go to
        // 0x240 and its answers come back as requestId(kRadarBack, 4).
        const QVector<CanPacket> answer = driver.request(requestId(kRadarConfiguration, address), config(0x02));
        QCOMPARE(answer.size(), 1);
        QCOMPARE(answer.first().id, requestId(kRadarBack, address));
    }
    // No sensor holds address 0, so 0x200 goes unanswered.
    QVERIFY(driver.request(0x200, config(0x02)).isEmpty());
    QCOMPARE(driver.request(0x240, config(0x86, 0x08)).value(0).data, QByteArray::fromHex("86080000"));
    // Sensitivity 8 written to address 4 leaves address 1 at 5.
    QCOMPARE(driver.request(0x210, config(0x06)).value(0).data, QByteArray::fromHex("86050000"));
    QCOMPARE(driver.request(0x240, config(0x06)).value(0).data, QByteArray::fromHex("86080000"));
    QCOMPARE(driver.core().settings(0).sensitivity, quint8(5));
    QCOMPARE(driver.core().settings(1).sensitivity, quint8(8));
}

void tst_SensorSimulator::sensorsOnOneBusSaveTheirOwnEntries()
{
    SimConfig simConfig = quietConfig();
    simConfig.addresses = { 1, 4 };
    simConfig.statePath = dir_.filePath("shared.json");
    {
        CoreDriver driver(simConfig);
        driver.openChannel();
        driver.request(0x240, config(0x84, 0xE8, 0x03, 0x00));
        driver.request(0x240, config(0xFF, 0x01));
        driver.request(0x210, config(0x86, 0x02));
        driver.request(0x210, config(0x81, 0x07)); // address 1 moves to 7 ...
        driver.request(0x270, config(0xFF, 0x01)); // ... and saves there
    }
    CoreDriver restarted(simConfig);
    QVERIFY2(restarted.core().stateError().isEmpty(), qPrintable(restarted.core().stateError()));
    // Each sensor's entry was saved at its own address: the first comes back at 7 with sensitivity
    // 2; the second keeps threshold 1000 and its unwritten sensitivity 5.
    QCOMPARE(restarted.core().settings(0).sensorId, quint8(7));
    QCOMPARE(restarted.core().settings(0).sensitivity, quint8(2));
    QCOMPARE(restarted.core().settings(1).sensorId, quint8(4));
    QCOMPARE(restarted.core().settings(1).threshold, quint32(1000));
    QCOMPARE(restarted.core().settings(1).sensitivity, quint8(5));
    QVERIFY2(restarted.core().takeNotices().join(' ').contains("address 7"), "the operator is told");
}

void tst_SensorSimulator::sharedStateFileOfOneSensorIsRefused()
{
    const QString path = stateFileAtAddress9("single.json");
    QVERIFY(!path.isEmpty());
    SimConfig simConfig = quietConfig();
    simConfig.addresses = { 1, 4 };
    simConfig.statePath = path;
    CoreDriver driver(simConfig);
    // With two addresses the single-object file is refused and the error names the form expected.
    QVERIFY2(driver.core().stateError().contains("one object per address"), qPrintable(driver.core().stateError()));
}

void tst_SensorSimulator::telemetryOfSeveralSensorsInterleaves()
{
    SimConfig simConfig;
    simConfig.baud = 0;
    simConfig.addresses = { 1, 4, 9 };
    CoreDriver driver(simConfig);
    driver.openChannel();
    QVector<qint64> statusTimes;
    driver.core().setFrameObserver([&statusTimes](qint64 timeUs, bool fromTool, const CanPacket& frame) {
        if (!fromTool && classOf(frame.id) == kTargetStatus)
            statusTimes.append(timeUs);
    });
    const QVector<CanPacket> frames = CoreDriver::frames(driver.run(2 * 1000000));
    // Separate sensors, separate clocks: their cycles are spread over the period, not all at once.
    for (int k = 1; k < statusTimes.size(); ++k)
        QVERIFY(statusTimes[k] - statusTimes[k - 1] >= 16000);
    QVector<int> cycleOwners;
    for (const int address : { 1, 4, 9 }) {
        QVector<CanPacket> own;
        for (const CanPacket& frame : frames) {
            if (addressOf(frame.id) == address)
                own.append(frame);
        }
        // Every sensor's cycles are whole and in order, at the rate given.
        const QVector<Cycle> cycles = cyclesOf(own);
        // Two seconds at 20 Hz is 40 cycles; 39 allow for one cycle less at the edges of the run.
        QVERIFY(cycles.size() >= 2 * 20 - 1);
        for (const Cycle& cycle : cycles) {
            QCOMPARE(cycle.infos, cycle.announced);
            QVERIFY(cycle.orvelInfo);
        }
    }
    for (const CanPacket& frame : frames) {
        if (classOf(frame.id) == kTargetStatus)
            cycleOwners.append(addressOf(frame.id));
    }
    // One sensor's cycles do not come in a block: between two of them the others have measured.
    QVERIFY(cycleOwners.size() >= 3 * 2 * 20 - 3);
    // In any three consecutive cycles each of the three addresses appears once.
    for (int k = 2; k < cycleOwners.size(); ++k) {
        const int a = cycleOwners[k - 2], b = cycleOwners[k - 1], c = cycleOwners[k];
        QVERIFY2(a != b && b != c && a != c, "cycles of one sensor in a row");
    }
}

void tst_SensorSimulator::eachSensorOnOneBusHasItsOwnUpdater()
{
    SimConfig simConfig = quietConfig();
    simConfig.addresses = { 1, 4 };
    CoreDriver driver(simConfig);
    QList<int> sunk;
    driver.core().setImageSink([&sunk](int sensor, const QByteArray&) { sunk.append(sensor); });
    driver.openChannel();
    const QByteArray image = imageOf(500);
    // Only address 4, index 1 in addresses, is updated, and the sink must report index 1.
    QCOMPARE(update(&driver, image, 4).data, QByteArray::fromHex("8701"));
    QCOMPARE(driver.core().programmedImage(1), image);
    QVERIFY(driver.core().programmedImage(0).isEmpty());
    QCOMPARE(sunk, QList<int> { 1 });
    QCOMPARE(driver.core().stats().violations, 0);
    // The other updater was never unlocked: it refuses to program.
    QCOMPARE(driver.request(0x110, updaterCommand(kUpdrErase)).value(0).data, QByteArray::fromHex("8800"));
    // The revision shows which sensor was programmed: address 1 keeps 82010200, address 4 reads
    // 82010201.
    QCOMPARE(driver.request(0x210, config(0x02)).value(0).data, QByteArray::fromHex("82010200"));
    QCOMPARE(driver.request(0x240, config(0x02)).value(0).data, QByteArray::fromHex("82010201"));
}

QTEST_GUILESS_MAIN(tst_SensorSimulator)
#include "tst_sensorsimulator.moc"
