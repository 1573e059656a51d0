/*
 * Drives SimUpdater both through the tool's update procedure and through misordered or malformed
 * requests. UpdateRun bundles the updater, its SimReport and a simulated clock in microseconds.
 * Its helpers send the key, mode, flash check and erase, then move the clock past the erase time.
 * They then send, block by block, a header, data chunks and a start request. Tests compare the raw
 * answers, a code byte followed by 01 or 00, and check how many violations the report recorded and
 * what they say.
 */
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
    void repeatedRequests_data();
    void repeatedRequests();
    void repeatedFlagWrite_data();
    void repeatedFlagWrite();
    void outOfOrder_data();
    void outOfOrder();
    void notReadyWhileErasing();
    void eraseNever();
};

namespace {
// The erase time handed to the updater; kEraseUs is the same span on the microsecond clock that
// answer takes.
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
// A status request is the code plus six zero bytes, seven in all; a two-byte status is refused in
// outOfOrder.
QByteArray status()
{
    return QByteArray(1, char(kUpdrStatus)) + QByteArray(6, '\0');
}
// Five bytes: the code, then the block's starting offset in the image as a 32-bit little-endian
// value.
QByteArray header(quint32 offset)
{
    QByteArray request(5, '\0');
    request[0] = char(kUpdrHeader);
    qToLittleEndian(offset, request.data() + 1);
    return request;
}
// The code followed by the chunk bytes, so the length follows the chunk, down to a lone code byte
// for an empty chunk.
QByteArray data(const QByteArray& chunk)
{
    return QByteArray(1, char(kUpdrData)) + chunk;
}

// A body of words that differ, so that a misplaced chunk shows.
QByteArray imageOf(int bodyBytes)
{
    // Adding k/256 shifts the pattern every 256 bytes, so bytes 256 apart still differ. For
    // example, k=1 gives 7, while k=257 gives (1799+1)&0xFF = 8.
    QByteArray body;
    for (int k = 0; k < bodyBytes; ++k)
        body.append(char((k * 7 + k / 256) & 0xFF));
    return FirmwareImage::withChecksum(body);
}

// The tool's programming requests from `from` on: blocks of up to 20 chunks, a block ending early
// with the first chunk shorter than 6 bytes.
QList<QByteArray> programRequests(const QByteArray& image, int from = 0)
{
    QList<QByteArray> requests;
    int sent = from;
    // sent counts the image bytes already sent and also serves as the next header's offset.
    while (sent < image.size()) {
        requests.append(header(quint32(sent)));
        int blockBytes = 0;
        int n = 0;
        // Each chunk is at most kChunkSize bytes. When the image ends exactly on a chunk boundary
        // inside a block, one more data request goes out with an empty chunk, and that short chunk
        // ends the block.
        do {
            const QByteArray chunk = image.mid(sent, kChunkSize);
            n = chunk.size();
            sent += n;
            blockBytes += n;
            requests.append(data(chunk));
        } while (n == kChunkSize && blockBytes < kBlockSize);
        requests.append(command(kUpdrStartProg));
    }
    return requests;
}

// Drives the updater as the tool's update procedure does; returns the answer to the flag write.
struct UpdateRun {
    SimReport report;
    // false gives an erase that finishes after kEraseMs; eraseNever passes true, and the status
    // then never turns ready.
    SimUpdater updater { kEraseMs, false, &report };
    // The clock starts at one second and moves only where a helper or a test adds to it.
    qint64 nowUs = 1000000;

    // Keeps only the payload; tests that need imageAccepted call updater.answer directly.
    QByteArray send(const QByteArray& request) { return updater.answer(request, nowUs).payload; }

    void unlockAndErase()
    {
        send(programmingKey());
        send(command(kUpdrMode));
        send(command(kUpdrCheckFlash));
        send(command(kUpdrErase));
        // Advancing by exactly the erase time is enough: notReadyWhileErasing shows the status
        // turns ready at that microsecond and not one before.
        nowUs += kEraseUs;
    }

    void program(const QByteArray& image, int from = 0)
    {
        for (const QByteArray& request : programRequests(image, from))
            send(request);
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
    // The same steps as update, but the whole Answer is kept so that imageAccepted can be checked.
    const SimUpdater::Answer flag = [&] {
        run.unlockAndErase();
        run.program(image);
        return run.updater.answer(command(kUpdrWriteFlag), run.nowUs);
    }();
    // 87 01 means the flag write took the image. The programmed bytes must then match what was
    // sent, and the updater must have left programming.
    QCOMPARE(flag.payload, QByteArray::fromHex("8701"));
    QVERIFY(flag.imageAccepted);
    QCOMPARE(run.updater.programmedImage(), image);
    QCOMPARE(run.report.violationCount(), 0);
    QVERIFY2(!run.updater.programming(), "back to measuring after the flag");
}

void tst_SimUpdater::refusesBadChecksum()
{
    QByteArray image = imageOf(240);
    // Flipping the lowest bit of the last byte breaks the checksum.
    image[image.size() - 1] = char(image.at(image.size() - 1) ^ 0x01);
    UpdateRun run;
    QCOMPARE(run.update(image), QByteArray::fromHex("8700"));
    QVERIFY(run.updater.programmedImage().isEmpty());
    QCOMPARE(run.updater.imagesRefused(), 1);
    const QStringList notices = run.report.takeNotices();
    QVERIFY2(notices.join('\n').contains("bad checksum"), qPrintable(notices.join('\n')));
}

void tst_SimUpdater::repeatedRequests_data()
{
    QTest::addColumn<QList<QByteArray>>("before"); // sent after the erase
    QTest::addColumn<int>("resumeAt"); // then the tool's requests from this offset on
    QTest::addColumn<QByteArray>("flagAnswer");
    QTest::addColumn<int>("violations");

    // Two blocks: header 0, 20 chunks, start, header 120, 20 chunks, start.
    const QList<QByteArray> tool = programRequests(imageOf(232));
    const QByteArray start = command(kUpdrStartProg);
    const QByteArray taken = QByteArray::fromHex("8701");
    QTest::newRow("header twice") << tool.mid(0, 1) << 0 << taken << 0;
    // The header and two chunks, then the second chunk (index 2) again, after which the tool sends
    // the block again from offset 0.
    QTest::newRow("chunk twice, then the block again") << tool.mid(0, 3) + tool.mid(2, 1) << 0 << taken << 0;
    // The header and all 20 chunks with no start; the tool then sends the whole block again.
    QTest::newRow("block without its start, then again") << tool.mid(0, 21) << 0 << taken << 0;
    // The second block's header and two chunks (indices 22 to 24), then index 24 again, after
    // which the tool resumes at offset 120.
    QTest::newRow("second block: chunk twice, then again") << tool.mid(0, 25) + tool.mid(24, 1) << 120 << taken << 0;
    // Once the first block is committed, extra start requests are taken without a violation.
    QTest::newRow("start twice") << tool.mid(0, 22) + QList<QByteArray> { start } << 120 << taken << 0;
    QTest::newRow("start three times") << tool.mid(0, 22) + QList<QByteArray> { start, start } << 120 << taken << 0;
    // A committed block is not opened again: header, chunks and start are refused and change nothing.
    QTest::newRow("committed block again") << tool.mid(0, 22) << 0 << taken << 22;
    QList<QByteArray> chunkLost = tool.mid(0, 22);
    // Dropping index 5 loses one chunk, so the first block ends at 114. The header at 120 is then
    // refused, the 20 chunks count as data before a header and the start as one without a header:
    // 22 violations in all, and the flag is refused.
    chunkLost.removeAt(5);
    QTest::newRow("chunk lost: the blocks do not line up") << chunkLost << 120 << QByteArray::fromHex("8700") << 22;
}

void tst_SimUpdater::repeatedRequests()
{
    QFETCH(QList<QByteArray>, before);
    QFETCH(int, resumeAt);
    QFETCH(QByteArray, flagAnswer);
    QFETCH(int, violations);

    const QByteArray image = imageOf(232);
    UpdateRun run;
    run.unlockAndErase();
    for (const QByteArray& request : before)
        run.send(request);
    run.program(image, resumeAt);
    QCOMPARE(run.send(command(kUpdrWriteFlag)), flagAnswer);
    // Only an accepted flag leaves the image programmed; a refused flag leaves it empty.
    QCOMPARE(run.updater.programmedImage(), flagAnswer == QByteArray::fromHex("8701") ? image : QByteArray());
    QCOMPARE(run.report.violationCount(), violations);
}

void tst_SimUpdater::repeatedFlagWrite_data()
{
    QTest::addColumn<bool>("valid");
    QTest::newRow("image taken") << true;
    QTest::newRow("image refused") << false;
}

void tst_SimUpdater::repeatedFlagWrite()
{
    QFETCH(bool, valid);
    QByteArray image = imageOf(232);
    // Changing the first byte breaks the checksum.
    if (!valid)
        image[0] = char(image.at(0) + 1);
    UpdateRun run;
    run.unlockAndErase();
    run.program(image);
    const SimUpdater::Answer first = run.updater.answer(command(kUpdrWriteFlag), run.nowUs);
    // The second flag write must repeat the first answer without handing the image on again or
    // counting another refusal.
    const SimUpdater::Answer repeated = run.updater.answer(command(kUpdrWriteFlag), run.nowUs);
    QCOMPARE(first.payload, QByteArray::fromHex(valid ? "8701" : "8700"));
    QCOMPARE(repeated.payload, first.payload);
    QVERIFY2(!repeated.imageAccepted, "the image was handed on once");
    QCOMPARE(run.updater.imagesRefused(), valid ? 0 : 1);
    QCOMPARE(run.report.violationCount(), 0);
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
    // After a 6-byte block the next header must be at offset 6. Both 120 and 0 are refused, with
    // the offset and the block's end in the message.
    QTest::newRow("header offset past the last block")
        << QList<QByteArray> { header(0), data(chunk), command(kUpdrStartProg), header(120) } << true
        << QByteArray::fromHex("8400") << "header offset 120 where the last block ended at 6";
    QTest::newRow("header offset repeated")
        << QList<QByteArray> { header(0), data(chunk), command(kUpdrStartProg), header(0) } << true
        << QByteArray::fromHex("8400") << "header offset 0 where the last block ended at 6";
    // Twenty-one full chunks make 126 bytes, overrunning the 120-byte block on the last chunk.
    QTest::newRow("block of 21 chunks") << (QList<QByteArray> { header(0) }
        << QVector<QByteArray>(21, data(chunk)).toList())
                                        << true << QByteArray::fromHex("8500") << "longer than 120 bytes";
    QTest::newRow("start without a header") << QList<QByteArray> { command(kUpdrStartProg) } << true
                                            << QByteArray::fromHex("8600") << "start request without a header";
    // A start request right after a start is taken, as repeatedRequests shows. Once a status comes
    // in between, the start counts as one without a header.
    QTest::newRow("start repeated after another request")
        << QList<QByteArray> { header(0), data(chunk), command(kUpdrStartProg), status(), command(kUpdrStartProg) }
        << true << QByteArray::fromHex("8600") << "start request without a header";
    // The open block is not committed yet, so the last committed end is still 0.
    QTest::newRow("header past the open block")
        << QList<QByteArray> { header(0), data(chunk), header(6) } << true << QByteArray::fromHex("8400")
        << "header offset 6 where the last block ended at 0";
    QTest::newRow("block left open at the flag")
        << QList<QByteArray> { header(0), data(chunk), command(kUpdrWriteFlag) } << true << QByteArray::fromHex("8700")
        << "left without a start request";
    // These rows run without the erase, so each step of the unlock sequence is checked against the
    // one it needs first.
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
    // A status of two bytes is refused even though its code is right.
    QTest::newRow("status of the wrong length")
        << QList<QByteArray> { status().left(2) } << false << QByteArray::fromHex("8300") << "with 2 bytes";
    // Byte 1 is 00 here instead of the 01 that command() puts there.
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
    // Each row must cause exactly one violation, and the latest recorded violation must contain
    // the row's text.
    QCOMPARE(run.report.violationCount(), 1);
    QVERIFY2(
        run.report.recentViolations().last().contains(violation), qPrintable(run.report.recentViolations().last()));
}

void tst_SimUpdater::notReadyWhileErasing()
{
    UpdateRun run;
    // Before any erase, the status reads ready.
    QCOMPARE(run.send(status()), QByteArray::fromHex("8301"));
    run.send(programmingKey());
    run.send(command(kUpdrMode));
    QCOMPARE(run.send(command(kUpdrCheckFlash)), QByteArray::fromHex("8201"));
    QCOMPARE(run.send(status()), QByteArray::fromHex("8301")); // the tool checks this one
    run.send(command(kUpdrErase));
    QCOMPARE(run.send(status()), QByteArray::fromHex("8300"));
    // One microsecond short of the erase time, the status still reads 00 and a header is refused;
    // at the exact time, both succeed.
    run.nowUs += kEraseUs - 1;
    QCOMPARE(run.send(status()), QByteArray::fromHex("8300"));
    QCOMPARE(run.send(header(0)), QByteArray::fromHex("8400")); // programming while erasing
    run.nowUs += 1;
    QCOMPARE(run.send(status()), QByteArray::fromHex("8301"));
    QCOMPARE(run.send(header(0)), QByteArray::fromHex("8401"));
    // Only the early header counts as a violation; the not-ready status answers do not.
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
    // Polls once per simulated minute for an hour, and the status must read not ready every time.
    for (nowUs = 0; nowUs <= 3600LL * 1000000; nowUs += 60LL * 1000000)
        QCOMPARE(updater.answer(status(), nowUs).payload, QByteArray::fromHex("8300"));
}

QTEST_GUILESS_MAIN(tst_SimUpdater)
#include "tst_simupdater.moc"
