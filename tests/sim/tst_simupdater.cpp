#include "FirmwareImage.h"
#include "OrvelProtocol.h"
#include "SimUpdater.h"

#include <QtEndian>
#include <QtTest>

using namespace OrvelProtocol;

class tst_SimUpdater : public QObject {
    Q_OBJECT
private slots:
    void programsImage_data();
    void programsImage();
    void refusesBadChecksum();
    void outOfOrder_data();
    void outOfOrder();
    void notReadyWhileErasing();
    void eraseNever();
};

namespace {
constexpr int kEraseMs = 1500;
constexpr qint64 kEraseUs = kEraseMs * 1000;

// A 7-byte request with its confirmation byte.
QByteArray command(quint8 code)
{
    QByteArray request(7, '\0');
    request[0] = char(code);
    request[1] = 0x01;
    return request;
}
QByteArray status()
{
    return QByteArray(1, char(kUpdrStatus)) + QByteArray(6, '\0');
}
QByteArray header(quint32 offset)
{
    QByteArray request(5, '\0');
    request[0] = char(kUpdrHeader);
    qToLittleEndian(offset, request.data() + 1);
    return request;
}
QByteArray data(const QByteArray& chunk)
{
    return QByteArray(1, char(kUpdrData)) + chunk;
}

// A body of words that differ, so that a misplaced chunk shows.
QByteArray imageOf(int bodyBytes)
{
    QByteArray body;
    for (int k = 0; k < bodyBytes; ++k)
        body.append(char((k * 7 + k / 256) & 0xFF));
    return FirmwareImage::withChecksum(body);
}

// Drives the updater as the tool's update procedure does; returns the answer to the flag write.
struct UpdateRun {
    SimReport report;
    SimUpdater updater { kEraseMs, false, &report };
    qint64 nowUs = 1000000;

    QByteArray send(const QByteArray& request) { return updater.answer(request, nowUs).payload; }

    void unlockAndErase()
    {
        send(programmingKey());
        send(command(kUpdrMode));
        send(command(kUpdrCheckFlash));
        send(command(kUpdrErase));
        nowUs += kEraseUs;
    }

    // Blocks of up to 20 chunks; a block ends early with the first chunk shorter than 6 bytes.
    void program(const QByteArray& image)
    {
        int sent = 0;
        while (sent < image.size()) {
            send(header(quint32(sent)));
            int blockBytes = 0;
            int n = 0;
            do {
                const QByteArray chunk = image.mid(sent, kChunkSize);
                n = chunk.size();
                sent += n;
                blockBytes += n;
                send(data(chunk));
            } while (n == kChunkSize && blockBytes < kBlockSize);
            send(command(kUpdrStartProg));
        }
    }

    QByteArray update(const QByteArray& image)
    {
        unlockAndErase();
        program(image);
        return send(command(kUpdrWriteFlag));
    }
};
}

void tst_SimUpdater::programsImage_data()
{
    QTest::addColumn<int>("bodyBytes");
    QTest::newRow("one byte short of a block") << 112 - 4;
    QTest::newRow("two whole blocks") << 240 - 8;
    QTest::newRow("ends on a chunk inside a block") << 132 - 8;
    QTest::newRow("ends with a chunk of 2 bytes") << 128 - 8;
    QTest::newRow("ends with a chunk of 4 bytes") << 124 - 8;
    QTest::newRow("checksum words only") << 0;
    QTest::newRow("a few kilobytes") << 4000;
}

void tst_SimUpdater::programsImage()
{
    QFETCH(int, bodyBytes);
    const QByteArray image = imageOf(bodyBytes);
    UpdateRun run;
    const SimUpdater::Answer flag = [&] {
        run.unlockAndErase();
        run.program(image);
        return run.updater.answer(command(kUpdrWriteFlag), run.nowUs);
    }();
    QCOMPARE(flag.payload, QByteArray::fromHex("8701"));
    QVERIFY(flag.imageAccepted);
    QCOMPARE(run.updater.programmedImage(), image);
    QCOMPARE(run.report.violationCount(), 0);
    QVERIFY2(!run.updater.programming(), "back to measuring after the flag");
}

void tst_SimUpdater::refusesBadChecksum()
{
    QByteArray image = imageOf(240);
    image[image.size() - 1] = char(image.at(image.size() - 1) ^ 0x01);
    UpdateRun run;
    QCOMPARE(run.update(image), QByteArray::fromHex("8700"));
    QVERIFY(run.updater.programmedImage().isEmpty());
    QCOMPARE(run.updater.imagesRefused(), 1);
    const QStringList notices = run.report.takeNotices();
    QVERIFY2(notices.join('\n').contains("bad checksum"), qPrintable(notices.join('\n')));
}

void tst_SimUpdater::outOfOrder_data()
{
    QTest::addColumn<QList<QByteArray>>("requests");
    QTest::addColumn<bool>("erased"); // the erase has run before the requests
    QTest::addColumn<QByteArray>("lastAnswer");
    QTest::addColumn<QString>("violation");

    const QByteArray chunk = QByteArray::fromHex("010203040506");
    QTest::newRow("data before a header")
        << QList<QByteArray> { data(chunk) } << true << QByteArray::fromHex("8500") << "data before a header";
    QTest::newRow("header before an erase")
        << QList<QByteArray> { programmingKey(), command(kUpdrMode), command(kUpdrCheckFlash), header(0) } << false
        << QByteArray::fromHex("8400") << "programming before an erase";
    QTest::newRow("header offset past the last block")
        << QList<QByteArray> { header(0), data(chunk), command(kUpdrStartProg), header(120) } << true
        << QByteArray::fromHex("8400") << "header offset 120 where the last block ended at 6";
    QTest::newRow("header offset repeated")
        << QList<QByteArray> { header(0), data(chunk), command(kUpdrStartProg), header(0) } << true
        << QByteArray::fromHex("8400") << "header offset 0 where the last block ended at 6";
    QTest::newRow("block of 21 chunks") << (QList<QByteArray> { header(0) }
        << QVector<QByteArray>(21, data(chunk)).toList())
                                        << true << QByteArray::fromHex("8500") << "longer than 120 bytes";
    QTest::newRow("start without a header") << QList<QByteArray> { command(kUpdrStartProg) } << true
                                            << QByteArray::fromHex("8600") << "start request without a header";
    QTest::newRow("block left open") << QList<QByteArray> { header(0), data(chunk), header(0) } << true
                                     << QByteArray::fromHex("8401") << "left without a start request";
    QTest::newRow("mode without the key") << QList<QByteArray> { command(kUpdrMode) } << false
                                          << QByteArray::fromHex("8100") << "programming mode without the key";
    QTest::newRow("wrong key") << QList<QByteArray> { QByteArray::fromHex("0102030405") } << false
                               << QByteArray::fromHex("8000") << "wrong programming key";
    QTest::newRow("flash check before the mode")
        << QList<QByteArray> { programmingKey(), command(kUpdrCheckFlash) } << false << QByteArray::fromHex("8200")
        << "flash check outside the programming mode";
    QTest::newRow("erase before the flash check")
        << QList<QByteArray> { programmingKey(), command(kUpdrMode), command(kUpdrErase) } << false
        << QByteArray::fromHex("8800") << "erase before the flash check";
    QTest::newRow("flag before an erase") << QList<QByteArray> { command(kUpdrWriteFlag) } << false
                                          << QByteArray::fromHex("8700") << "firmware flag before an erase";
    QTest::newRow("unknown code") << QList<QByteArray> { command(0x42) } << false << QByteArray::fromHex("C200")
                                  << "unknown updater code 0x42";
    QTest::newRow("status of the wrong length")
        << QList<QByteArray> { status().left(2) } << false << QByteArray::fromHex("8300") << "with 2 bytes";
    QTest::newRow("erase without its confirmation")
        << QList<QByteArray> { QByteArray::fromHex("88000000000000") } << true << QByteArray::fromHex("8800")
        << "without its confirmation byte";
}

void tst_SimUpdater::outOfOrder()
{
    QFETCH(QList<QByteArray>, requests);
    QFETCH(bool, erased);
    QFETCH(QByteArray, lastAnswer);
    QFETCH(QString, violation);

    UpdateRun run;
    if (erased)
        run.unlockAndErase();
    QByteArray answer;
    for (const QByteArray& request : requests)
        answer = run.send(request);
    QCOMPARE(answer, lastAnswer);
    QCOMPARE(run.report.violationCount(), 1);
    QVERIFY2(
        run.report.recentViolations().last().contains(violation), qPrintable(run.report.recentViolations().last()));
}

void tst_SimUpdater::notReadyWhileErasing()
{
    UpdateRun run;
    QCOMPARE(run.send(status()), QByteArray::fromHex("8301"));
    run.send(programmingKey());
    run.send(command(kUpdrMode));
    QCOMPARE(run.send(command(kUpdrCheckFlash)), QByteArray::fromHex("8201"));
    QCOMPARE(run.send(status()), QByteArray::fromHex("8301")); // the tool checks this one
    run.send(command(kUpdrErase));
    QCOMPARE(run.send(status()), QByteArray::fromHex("8300"));
    run.nowUs += kEraseUs - 1;
    QCOMPARE(run.send(status()), QByteArray::fromHex("8300"));
    QCOMPARE(run.send(header(0)), QByteArray::fromHex("8400")); // programming while erasing
    run.nowUs += 1;
    QCOMPARE(run.send(status()), QByteArray::fromHex("8301"));
    QCOMPARE(run.send(header(0)), QByteArray::fromHex("8401"));
    QCOMPARE(run.report.violationCount(), 1);
}

void tst_SimUpdater::eraseNever()
{
    SimReport report;
    SimUpdater updater(kEraseMs, true, &report);
    qint64 nowUs = 0;
    updater.answer(programmingKey(), nowUs);
    updater.answer(command(kUpdrMode), nowUs);
    updater.answer(command(kUpdrCheckFlash), nowUs);
    updater.answer(command(kUpdrErase), nowUs);
    for (nowUs = 0; nowUs <= 3600LL * 1000000; nowUs += 60LL * 1000000)
        QCOMPARE(updater.answer(status(), nowUs).payload, QByteArray::fromHex("8300"));
}

QTEST_GUILESS_MAIN(tst_SimUpdater)
#include "tst_simupdater.moc"
