/*
 * Checks SimScene, a seeded generator of measurements, and SimTelemetry, which encodes targets and
 * measurements into CAN frames. record() steps one scene at 20 Hz, passing the time in seconds and
 * the settings to measure(). Over ten simulated minutes, the tests inspect the ground height in
 * selected and the objects in targets: ranges, smooth motion, stable ids, signal strength against
 * distance, the effect of settings, and repeatability by seed.
 */
#include "OrvelProtocol.h"
#include "SimScene.h"
#include "SimTelemetry.h"

#include <QMap>
#include <QtTest>

#include <cmath>

using namespace OrvelProtocol;

class tst_SimScene : public QObject {
    Q_OBJECT
private slots:
    void speedCode_data();
    void speedCode();
    void targetLayout();
    void framesOfOneMeasurement();
    void heightDescendsAndClimbsSmoothly();
    void objectsAppearMoveAndVanish();
    void settingsShapeWhatIsSeen();
    void repeatableBySeed();
};

namespace {
constexpr double kRateHz = 20.0;
// 600 seconds at 20 measurements per second, which is 12000 cycles.
constexpr int kTenMinutes = 600 * 20;

// The tool's reading of the 11-bit speed code.
double decodeSpeed(int code)
{
    // Codes above 1024 are negative, with code - 2048 steps of 0.05 m/s: 2047 gives -0.05 and 1025
    // gives -51.15, while 1024 stays +51.2.
    return (code > 1024 ? code - 2048 : code) * 0.05;
}

QVector<SimMeasurement> record(quint32 seed, int cycles, const SimSettings& settings = SimSettings())
{
    SimScene scene(seed);
    QVector<SimMeasurement> measurements;
    for (int k = 0; k < cycles; ++k)
        measurements.append(scene.measure(k / kRateHz, settings));
    return measurements;
}
}

void tst_SimScene::speedCode_data()
{
    QTest::addColumn<double>("speed");
    QTest::addColumn<int>("code");
    QTest::newRow("standing") << 0.0 << 0;
    QTest::newRow("one step up") << 0.05 << 1;
    QTest::newRow("one step down") << -0.05 << 2047;
    QTest::newRow("1 m/s") << 1.0 << 20;
    QTest::newRow("fastest up") << 51.2 << 1024;
    QTest::newRow("fastest down") << -51.15 << 1025;
    // Speeds beyond either end clamp to the extreme code; 0.074 is 1.48 steps and rounds to 1.
    QTest::newRow("beyond fastest up") << 80.0 << 1024;
    QTest::newRow("beyond fastest down") << -80.0 << 1025;
    QTest::newRow("rounds to the nearest step") << 0.074 << 1;
}

void tst_SimScene::speedCode()
{
    QFETCH(double, speed);
    QFETCH(int, code);
    QCOMPARE(SimTelemetry::speedCode(speed), code);
    // Within range, the decoded code must lie within half a step, 0.025 m/s, of the speed; clamped
    // rows skip this check.
    if (std::abs(speed) <= 51.15)
        QVERIFY(std::abs(decodeSpeed(code) - speed) <= 0.025 + 1e-9);
}

void tst_SimScene::targetLayout()
{
    const SimTarget target { 7, 3.0, -0.05, 99.6 };
    QCOMPARE(SimTelemetry::targetPayload(target), QByteArray::fromHex("0764012C0007FF00"));
    // The second target takes the extremes: id 255, 655.35 m and the fastest upward speed.
    QCOMPARE(SimTelemetry::targetPayload({ 255, 655.35, 51.2, 300 }), QByteArray::fromHex("FFFFFFFF00040000"));
    QCOMPARE(SimTelemetry::statusPayload(3), QByteArray::fromHex("0300000000000000"));
}

void tst_SimScene::framesOfOneMeasurement()
{
    SimMeasurement measurement;
    measurement.targets = { { 3, 2.0, 0, 150 }, { 9, 12.5, 1.5, 90 } };
    measurement.selected = { 0, 20.0, -0.5, 170 };
    // Expects a status frame on 0x75B whose first byte is the target count, 2, then one 0x75C
    // frame per target in list order, then the selected target on 0x75D.
    const QVector<CanPacket> frames = SimTelemetry::frames(measurement, 5);
    QCOMPARE(frames.size(), 4);
    QCOMPARE(frames[0].id, 0x75B);
    QCOMPARE(frames[0].data.at(0), char(2));
    QCOMPARE(frames[1].id, 0x75C);
    QCOMPARE(frames[1].data, SimTelemetry::targetPayload(measurement.targets[0]));
    QCOMPARE(frames[2].data, SimTelemetry::targetPayload(measurement.targets[1]));
    QCOMPARE(frames[3].id, 0x75D);
    QCOMPARE(frames[3].data, SimTelemetry::targetPayload(measurement.selected));
    for (const CanPacket& frame : frames)
        QCOMPARE(frame.dlc, frame.data.size());
}

void tst_SimScene::heightDescendsAndClimbsSmoothly()
{
    const QVector<SimMeasurement> measurements = record(1, kTenMinutes);
    double lowest = 1e9;
    double highest = 0;
    for (int k = 0; k < measurements.size(); ++k) {
        const SimTarget& ground = measurements[k].selected;
        QVERIFY(ground.rangeM >= SimScene::kMinHeightM && ground.rangeM <= SimScene::kMaxHeightM);
        QVERIFY(ground.snr >= 1 && ground.snr <= 255);
        lowest = std::min(lowest, ground.rangeM);
        highest = std::max(highest, ground.rangeM);
        // No cycle may change the height by 0.2 m or more, which at 20 Hz bounds it below 4 m/s.
        if (k > 0)
            QVERIFY2(std::abs(ground.rangeM - measurements[k - 1].selected.rangeM) < 0.2, "no jumps");
        // The reported speed is the height's change: over one second they agree.
        if (k >= 20) {
            // Averages the 20 previous speeds, one second at 20 Hz, to compare with the height
            // change over that second, within 0.15 m.
            double meanSpeed = 0;
            for (int j = k - 20; j < k; ++j)
                meanSpeed += measurements[j].selected.speedMps / 20;
            const double change = ground.rangeM - measurements[k - 20].selected.rangeM;
            if (ground.rangeM > 1 && ground.rangeM < 49) // away from the clamped ends
                QVERIFY2(
                    std::abs(change - meanSpeed) < 0.15, qPrintable(QString("%1 vs %2").arg(change).arg(meanSpeed)));
        }
    }
    QVERIFY2(lowest < 1.0 && highest > 49.0, qPrintable(QString("%1..%2").arg(lowest).arg(highest)));
}

void tst_SimScene::objectsAppearMoveAndVanish()
{
    const QVector<SimMeasurement> measurements = record(1, kTenMinutes);
    QMap<int, int> lastSeen; // id -> cycle
    QMap<int, SimTarget> previous;
    int appearances = 0;
    int mostAtOnce = 0;
    // Starts at the largest allowed count so the minimum can only fall.
    int fewestAtOnce = SimScene::kMaxObjects;
    double nearSnr = 0, farSnr = 0;
    int near = 0, far = 0;
    for (int k = 0; k < measurements.size(); ++k) {
        const QVector<SimTarget>& targets = measurements[k].targets;
        QVERIFY(targets.size() <= SimScene::kMaxObjects);
        mostAtOnce = std::max(mostAtOnce, int(targets.size()));
        fewestAtOnce = std::min(fewestAtOnce, int(targets.size()));
        for (int j = 0; j < targets.size(); ++j) {
            const SimTarget& target = targets[j];
            QVERIFY(target.id >= 1 && target.id <= 255);
            QVERIFY(target.rangeM >= 0.5 && target.rangeM <= 81);
            QVERIFY(std::abs(target.speedMps) <= 40.5);
            QVERIFY(target.snr >= 1 && target.snr <= 255);
            if (j > 0)
                QVERIFY2(targets[j - 1].rangeM <= target.rangeM, "nearest first");
            // An id also seen in the previous cycle is taken as the same object.
            if (lastSeen.contains(target.id) && lastSeen[target.id] == k - 1) {
                // Same object: it moved by its speed.
                const SimTarget& before = previous[target.id];
                // The mean of the two speeds times 1/20 s: speeds of 2 and 4 m/s give an expected
                // move of 0.15 m.
                const double expected = (before.speedMps + target.speedMps) / 2 / kRateHz;
                QVERIFY2(std::abs(target.rangeM - before.rangeM - expected) < 0.15, "moves by its speed");
            } else {
                // A new object, not one that flickered: its identifier has been unused for a while.
                QVERIFY2(!lastSeen.contains(target.id) || k - lastSeen[target.id] > 10 * kRateHz, "stable identifiers");
                ++appearances;
            }
            lastSeen[target.id] = k;
            previous[target.id] = target;
            // Sums the snr of objects nearer than 10 m and farther than 40 m; the near average
            // must beat the far one by more than 20.
            if (target.rangeM < 10) {
                nearSnr += target.snr;
                ++near;
            } else if (target.rangeM > 40) {
                farSnr += target.snr;
                ++far;
            }
        }
    }
    QVERIFY2(appearances > 100, qPrintable(QString::number(appearances)));
    QVERIFY2(mostAtOnce >= 5 && fewestAtOnce <= 1, qPrintable(QString("%1..%2").arg(fewestAtOnce).arg(mostAtOnce)));
    QVERIFY2(near > 0 && far > 0 && nearSnr / near > farSnr / far + 20, "nearer echoes are stronger");
}

void tst_SimScene::settingsShapeWhatIsSeen()
{
    SimSettings silent;
    silent.txMode = 0;
    // txMode 0 must give no objects and a zeroed selected target in every cycle.
    for (const SimMeasurement& measurement : record(1, 200, silent)) {
        QVERIFY(measurement.targets.isEmpty());
        QCOMPARE(measurement.selected.rangeM, 0.0);
        QCOMPARE(measurement.selected.snr, 0.0);
    }
    SimSettings far;
    far.threshold = 1000; // cm
    int hidden = 0;
    const QVector<SimMeasurement> near = record(1, kTenMinutes);
    // Both runs use seed 1, so the scene is the same. The 1000 cm threshold must keep exactly the
    // objects at 10 m or more, in the same order, and zero the selected target whenever the
    // unfiltered one is nearer than 10 m.
    const QVector<SimMeasurement> filtered = record(1, kTenMinutes, far);
    for (int k = 0; k < filtered.size(); ++k) {
        QVector<SimTarget> beyond;
        std::copy_if(near[k].targets.cbegin(), near[k].targets.cend(), std::back_inserter(beyond),
            [](const SimTarget& target) { return target.rangeM >= 10.0; });
        QCOMPARE(filtered[k].targets.size(), beyond.size());
        for (int j = 0; j < beyond.size(); ++j)
            QCOMPARE(filtered[k].targets[j].id, beyond[j].id);
        if (near[k].selected.rangeM < 10.0) {
            QCOMPARE(filtered[k].selected.rangeM, 0.0);
            ++hidden;
        } else {
            QCOMPARE(filtered[k].selected.rangeM, near[k].selected.rangeM);
        }
    }
    QVERIFY(hidden > 0);
}

void tst_SimScene::repeatableBySeed()
{
    const auto heights = [](const QVector<SimMeasurement>& measurements) {
        QVector<double> values;
        for (const SimMeasurement& measurement : measurements)
            values.append(measurement.selected.rangeM);
        return values;
    };
    // The same seed must give identical heights, and another seed different ones.
    QCOMPARE(heights(record(7, 500)), heights(record(7, 500)));
    QVERIFY(heights(record(7, 500)) != heights(record(8, 500)));
}

QTEST_GUILESS_MAIN(tst_SimScene)
#include "tst_simscene.moc"
