#include "SimFault.h"
#include "TestImage.h"
#include "VirtualSensor.h"

#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <optional>

namespace {
// A 600-byte image: five blocks of 20 chunks; data arrival 21 is the first chunk of the block at
// offset 120, 30 one in its middle, 40 its last, 100 the image's last; header arrival 2 is that
// block's header.
constexpr int kImageSize = 600;

using Restarts = QList<QPair<quint32, int>>;

SimFault fault(const QString& text)
{
    QString error;
    const std::optional<SimFault> parsed = SimFault::parse(text, &error);
    if (!parsed)
        qFatal("%s", qPrintable(error));
    return *parsed;
}

Restarts restartsOf(const UpdateResult& result)
{
    Restarts restarts;
    for (const UpdateResult::BlockRestarts& block : result.restarts)
        restarts.append({ block.offset, block.count });
    return restarts;
}

// Runs one update of `image` against a sensor with `faults` to its end, in virtual time.
struct UpdateRun {
    UpdateRun(const QStringList& faults, const QByteArray& image)
        : sensor(VirtualSensor::quietSensorWith([&faults](SimConfig& c) {
            c.eraseMs = 0;
            for (const QString& text : faults)
                c.faults.append(fault(text));
        }))
    {
        path = dir.filePath(QStringLiteral("image.bin"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(image) != image.size())
            qFatal("cannot write %s", qPrintable(path));
        file.close();
        QObject::connect(&sensor.client(), &SensorClient::updateFinished,
            [this](const UpdateResult& ended) { results.append(ended); });
    }

    bool run()
    {
        sensor.client().startUpdate(path);
        return sensor.clock().runUntil([this] { return !results.isEmpty(); });
    }

    QTemporaryDir dir;
    QString path;
    VirtualSensor sensor;
    QList<UpdateResult> results;
};
}

class tst_UpdateIntegrity : public QObject {
    Q_OBJECT
private slots:
    void faultOnOneRequest_data();
    void faultOnOneRequest();
    void blockStillAmbiguousAfterThreeRestarts();
    void silentSpellLongerThanTheResendsFails();
    void faultFreeUpdateRestartsNothing();
    void secondUpdateWhileOneRunsIsRefused();
};

void tst_UpdateIntegrity::faultOnOneRequest_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<Restarts>("restarts");

    const struct {
        const char* where;
        const char* target;
        int k;
        quint32 block;
    } places[] = {
        { "a block's first chunk", "data", 21, 120 },
        { "a middle chunk", "data", 30, 120 },
        { "a block's last chunk", "data", 40, 120 },
        { "the header", "header", 2, 120 },
        { "the image's last chunk", "data", 100, 480 },
    };
    const struct {
        const char* name;
        const char* kind;
        const char* ms;
    } kinds[] = {
        { "late answer", "late", ":1100" },
        { "lost answer", "lose-answer", "" },
        { "lost request", "lose-request", "" },
    };
    for (const auto& kind : kinds) {
        for (const auto& place : places) {
            const QString text = QStringLiteral("%1:%2:%3%4").arg(kind.kind, place.target).arg(place.k).arg(kind.ms);
            QTest::newRow(qPrintable(QStringLiteral("%1 on %2").arg(kind.name, place.where)))
                << text << Restarts { { place.block, 1 } };
        }
    }
    // The first send of a start may have committed the block: only the late answers are waited out.
    QTest::newRow("lost answer to a start") << "lose-answer:start:2" << Restarts();
    QTest::newRow("late answer to a start") << "late:start:2:1100" << Restarts();
}

void tst_UpdateIntegrity::faultOnOneRequest()
{
    QFETCH(QString, fault);
    QFETCH(Restarts, restarts);
    const QByteArray image = TestImage::valid(kImageSize);
    UpdateRun update({ fault }, image);
    QVERIFY(update.run());

    const UpdateResult& result = update.results.first();
    QVERIFY2(result.succeeded(), qPrintable(result.reason));
    QCOMPARE(update.sensor.simulator().programmedImage(), image);
    QCOMPARE(restartsOf(result), restarts);
    if (!restarts.isEmpty()) {
        // The programming stage's mark may land on it, as on any line that came after the stage's.
        const QString line = QStringLiteral("Перезапуск блока со смещением %1 (1 из 3)...").arg(restarts.first().first);
        const QStringList log = update.sensor.log();
        QVERIFY2(std::any_of(log.begin(), log.end(), [&line](const QString& l) { return l.startsWith(line); }),
            qPrintable(log.join('\n')));
    }
}

void tst_UpdateIntegrity::blockStillAmbiguousAfterThreeRestarts()
{
    // The header of the block at 120 loses its answer at every start of the block: after the third
    // restart the block is still ambiguous, and the run says so instead of going on.
    UpdateRun update({ "lose-answer:header:2", "lose-answer:header:4", "lose-answer:header:6", "lose-answer:header:8" },
        TestImage::valid(kImageSize));
    QVERIFY(update.run());

    const UpdateResult& result = update.results.first();
    QCOMPARE(result.outcome, UpdateResult::Outcome::Failed);
    QCOMPARE(result.failure, UpdateResult::Failure::BlockAmbiguous);
    QCOMPARE(result.stage, UpdateStage::Programming);
    QCOMPARE(restartsOf(result), (Restarts { { 120, 3 } }));
    QCOMPARE(update.sensor.log().last(),
        QStringLiteral("Повторная отправка (1 из 3)...{ошибка! Блок со смещением 120 не записан: ответы неоднозначны "
                       "после 3 перезапусков}"));
    QVERIFY(update.sensor.simulator().programmedImage().isEmpty());
}

void tst_UpdateIntegrity::silentSpellLongerThanTheResendsFails()
{
    UpdateRun update({ "silent:data:30:4500" }, TestImage::valid(kImageSize));
    QVERIFY(update.run());

    const UpdateResult& result = update.results.first();
    QCOMPARE(result.outcome, UpdateResult::Outcome::Failed);
    QCOMPARE(result.failure, UpdateResult::Failure::NoAnswer);
    QVERIFY(update.sensor.simulator().programmedImage().isEmpty());
}

void tst_UpdateIntegrity::faultFreeUpdateRestartsNothing()
{
    const QByteArray image = TestImage::valid(kImageSize);
    UpdateRun update({}, image);
    QVERIFY(update.run());

    QVERIFY(update.results.first().succeeded());
    QVERIFY(update.results.first().restarts.isEmpty());
    QCOMPARE(update.sensor.simulator().programmedImage(), image);
    // Five blocks of header, 20 chunks and start: nothing sent twice.
    QCOMPARE(update.sensor.requests(0x100).size(), 6 /* key, mode, flash check, status, erase, status */ + 5 * 22 + 1);
}

void tst_UpdateIntegrity::secondUpdateWhileOneRunsIsRefused()
{
    const QByteArray image = TestImage::valid(kImageSize);
    UpdateRun update({ "late:data:30:1100" }, image);
    update.sensor.client().startUpdate(update.path);
    update.sensor.clock().runUntil([&] { return update.sensor.simulator().stats().framesFromTool > 40; });
    const int sentBefore = update.sensor.requests().size();
    QVERIFY(!update.sensor.client().startUpdate(update.path));
    QCOMPARE(update.sensor.requests().size(), sentBefore);
    QVERIFY(update.sensor.clock().runUntil([&] { return !update.results.isEmpty(); }));

    QCOMPARE(update.results.size(), 1);
    QVERIFY(update.results.first().succeeded());
    QCOMPARE(update.sensor.simulator().programmedImage(), image);
}

QTEST_GUILESS_MAIN(tst_UpdateIntegrity)
#include "tst_updateintegrity.moc"
