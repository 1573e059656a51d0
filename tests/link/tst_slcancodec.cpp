/*
 * Tests the SLCAN text codec and its line assembler. The receive path feeds byte chunks through
 * SlcanLineAssembler, keeps the lines SlcanCodec::isDataLine accepts, and parses them with
 * parseFrame. Results are compared as compact "id/dlc/hex" text. buildFrame is checked for the
 * exact transmit text and for reading back unchanged. A simple parser and assembler built on
 * QByteArray serve as models: fixed tables, and long seeded random runs, require the codec and the
 * assembler to agree with them line for line. byteLog's text format is checked last.
 */
#include "SlcanCodec.h"
#include "SlcanLineAssembler.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {
// packets holds the data lines that parsed; rejected counts the data lines parseFrame refused.
// Lines that are not data lines are counted nowhere.
struct Received {
    QList<CanPacket> packets;
    int rejected = 0;
};

// What the receive side does with a stream: assemble lines, keep t-lines, extract them.
Received receive(const QList<QByteArray>& chunks, SlcanLineAssembler* assembler = nullptr)
{
    SlcanLineAssembler local;
    // A caller may pass its own assembler so that its state (dropped lines, pending bytes) can be
    // inspected afterwards; otherwise a fresh local one is used.
    SlcanLineAssembler& lines = assembler ? *assembler : local;
    Received out;
    for (const QByteArray& chunk : chunks) {
        // feed calls back once for each terminated line, possibly several times in one chunk. An
        // unterminated tail stays buffered for the next chunk, which is how frames split across
        // chunks are joined.
        lines.feed(chunk, [&](SlcanLine line) {
            if (!SlcanCodec::isDataLine(line))
                return;
            CanPacket packet;
            if (SlcanCodec::parseFrame(line, &packet))
                out.packets << packet;
            else
                ++out.rejected;
        });
    }
    return out;
}

// The id is lower-case hex without padding, the dlc decimal, and the data hex. For example id
// 0x40D, dlc 1, data 05 gives "40d/1/05"; an empty payload leaves a trailing slash, as in
// "40d/0/".
QString describe(const QList<CanPacket>& packets)
{
    QStringList parts;
    for (const CanPacket& p : packets)
        parts << QStringLiteral("%1/%2/%3").arg(p.id, 0, 16).arg(p.dlc).arg(QString::fromLatin1(p.data.toHex()));
    return parts.join(' ');
}

// The receive side as it was before it read lines in place: kept to prove the new one reads every
// line, odd ones included, exactly the same.
bool referenceHexField(const QByteArray& field, int* value)
{
    // QByteArray::toInt with base 16 accepts surrounding whitespace, a "0x" prefix and a sign. The
    // extra checks refuse any field that contains a sign, so "-1" fails here while " A" or "A\r"
    // pass.
    bool ok = false;
    *value = field.toInt(&ok, 16);
    return ok && !field.contains('-') && !field.contains('+');
}

bool referenceParseFrame(const QByteArray& line, CanPacket* packet)
{
    int id = 0;
    int dlc = 0;
    // Fields sit at fixed offsets: the id in characters 1 to 3, the length in character 4. A line
    // too short for a field gives a short or empty slice, toInt fails and the frame is rejected;
    // "t1" fails on its empty length field.
    if (!referenceHexField(line.mid(1, 3), &id) || !referenceHexField(line.mid(4, 1), &dlc))
        return false;
    packet->id = id;
    packet->dlc = dlc;
    // The buffer is dlc bytes, zero-filled and not capped at 8, so any pair that fails or lies
    // beyond the line stays 0. For "t123F11\r" the dlc is 15: only the first pair "11" reads and
    // 14 zeros follow.
    packet->data = QByteArray(qMax(dlc, 0), '\0');
    for (int k = 0; k < dlc; ++k) {
        int value = 0;
        // Pair k starts at offset 5 + 2k. "A\r" reads as 0x0A, because toInt allows trailing
        // whitespace, but "A\a" fails and stays 0, because BEL is not whitespace.
        if (referenceHexField(line.mid(5 + 2 * k, 2), &value))
            packet->data[k] = static_cast<char>(value & 0xFF);
    }
    return true;
}

// A byte-at-a-time model of SlcanLineAssembler. Each delivered line includes its terminator. When
// kMaxLineLength bytes collect without a terminator, the line is dropped and counted once, and
// every byte up to and including the next terminator is skipped.
class ReferenceLineAssembler {
public:
    template <typename OnLine> void feed(const QByteArray& chunk, OnLine&& onLine)
    {
        for (const char byte : chunk) {
            // The terminator that ends a skipped line is swallowed, not delivered, so the next
            // line starts clean.
            if (overflowed_) {
                if (SlcanCodec::isTerminator(byte))
                    overflowed_ = false;
                continue;
            }
            buffer_.append(byte);
            if (SlcanCodec::isTerminator(byte)) {
                onLine(buffer_);
                buffer_.resize(0);
            } else if (buffer_.size() >= SlcanLineAssembler::kMaxLineLength) {
                overflowed_ = true;
                ++droppedLines_;
                buffer_.resize(0);
            }
        }
    }
    int droppedLines() const { return droppedLines_; }
    int pendingBytes() const { return buffer_.size(); }

private:
    QByteArray buffer_;
    bool overflowed_ = false;
    int droppedLines_ = 0;
};

// Both the outcome and the fields end up in one string, so a single comparison covers success,
// rejection and every value.
QString parsed(bool ok, const CanPacket& packet)
{
    return ok ? describe({ packet }) : QStringLiteral("rejected");
}

// Random text over the characters that make fields odd; one in two characters is a hex digit.
QByteArray randomText(QRandomGenerator* random, int size)
{
    static const QByteArray hexDigits("0123456789ABCDEFabcdef");
    // 13 bytes with an embedded NUL, so the length is given explicitly; a plain literal would stop
    // at the NUL.
    static const QByteArray odd(" \t\r\a\0+-xXtTr", 13);
    QByteArray text(size, '\0');
    for (char& c : text) {
        // A coin flip chooses the pool, so about half the characters are hex digits and half are
        // characters that make fields odd.
        const QByteArray& from = random->bounded(2) ? hexDigits : odd;
        c = from.at(random->bounded(from.size()));
    }
    return text;
}
}

class tst_SlcanCodec : public QObject {
    Q_OBJECT
private slots:
    void receivedLines_data();
    void receivedLines();
    void buildFrame_data();
    void buildFrame();
    void overlongLineIsDroppedAndStreamResynchronises();
    void parseFrameMatchesReference_data();
    void parseFrameMatchesReference();
    void parseFrameMatchesReferenceOnRandomLines();
    void assemblerMatchesReferenceOnRandomStreams();
    void byteLogs();
};

void tst_SlcanCodec::receivedLines_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QString>("packets");
    QTest::addColumn<int>("rejected");

    using L = QList<QByteArray>;
    QTest::newRow("six bytes with empty data") << L { "t40D0\r" } << "40d/0/" << 0;
    // "t40D\r" has no length field, so isDataLine drops it before parsing: it is neither a packet
    // nor a rejection.
    QTest::newRow("five bytes dropped") << L { "t40D\r" } << "" << 0;
    QTest::newRow("adapter acknowledgement and lone CR dropped") << L { "z\r\r" } << "" << 0;
    // BEL is a terminator. "t40D\a" ends as a short line and is dropped, and "105\r" is then a
    // line of its own that does not start with t.
    QTest::newRow("BEL empties the line") << L { "t40D\a", "105\r" } << "" << 0;
    QTest::newRow("BEL terminates a frame") << L { "t40D105\a" } << "40d/1/05" << 0;
    QTest::newRow("extended frame dropped") << L { "T0000040D105\r" } << "" << 0;
    QTest::newRow("remote frame dropped") << L { "r40D0\r" } << "" << 0;
    QTest::newRow("split across chunks") << L { "t40D1", "05\r" } << "40d/1/05" << 0;
    QTest::newRow("split byte by byte") << L { "t", "2", "1", "0", "1", "A", "b", "\r" } << "210/1/ab" << 0;
    QTest::newRow("several lines in one chunk") << L { "t40D0\rt70B103\r" } << "40d/0/ 70b/1/03" << 0;
    QTest::newRow("non-hexadecimal identifier") << L { "tX0D105\r" } << "" << 1;
    QTest::newRow("non-hexadecimal length") << L { "t40DG05\r" } << "" << 1;
    QTest::newRow("signed identifier") << L { "t-40105\r", "t+4D105\r" } << "" << 2;
    // A bad pair does not reject the frame; it only reads as zero, while a bad id or length
    // rejects it.
    QTest::newRow("signed pair reads as zero") << L { "t40D2-1+1\r" } << "40d/2/0000" << 0;
    QTest::newRow("lower-case digits") << L { "t40d2aBcd\r" } << "40d/2/abcd" << 0;
    // Pair 0 is "F\r", which reads as 0x0F, and pair 1 lies beyond the line, so it reads as 0.
    QTest::newRow("digit before CR and pair beyond the line") << L { "t40D2F\r" } << "40d/2/0f00" << 0;
    QTest::newRow("bad pair reads as zero") << L { "t40D2ZZ11\r" } << "40d/2/0011" << 0;
    // Length digit A means 10 bytes; nothing clamps it to the CAN maximum of 8.
    QTest::newRow("length digit beyond eight") << L { "t40DA0102\r" } << "40d/10/01020000000000000000" << 0;
}

void tst_SlcanCodec::receivedLines()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QString, packets);
    QFETCH(int, rejected);

    const Received received = receive(chunks);
    QCOMPARE(describe(received.packets), packets);
    QCOMPARE(received.rejected, rejected);
}

void tst_SlcanCodec::buildFrame_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("dlc");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("frame");

    QTest::newRow("configuration request")
        << 0x210 << 7 << QByteArray::fromHex("02000000000000") << QByteArray("t210702000000000000\r");
    QTest::newRow("byte 0xFF is unsigned") << 0x100 << 2 << QByteArray::fromHex("ff0f") << QByteArray("t1002FF0F\r");
    QTest::newRow("identifier padded to three digits")
        << 0x5 << 1 << QByteArray::fromHex("ab") << QByteArray("t0051AB\r");
    QTest::newRow("only dlc bytes are formatted")
        << 0x2F0 << 1 << QByteArray::fromHex("8101") << QByteArray("t2F0181\r");
    QTest::newRow("empty payload") << 0x100 << 0 << QByteArray() << QByteArray("t1000\r");
}

void tst_SlcanCodec::buildFrame()
{
    QFETCH(int, id);
    QFETCH(int, dlc);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, frame);
    // buildFrame writes the id as three upper-case hex digits, then the length digit, then only
    // dlc data bytes in upper-case hex, then CR.
    QCOMPARE(SlcanCodec::buildFrame(id, dlc, data), frame);

    // What the tool builds, the receive side reads back unchanged.
    CanPacket packet;
    QVERIFY(SlcanCodec::parseFrame(frame, &packet));
    QCOMPARE(packet.id, id);
    QCOMPARE(packet.dlc, dlc);
    // The "only dlc bytes are formatted" row passes two data bytes with dlc 1, so only the first
    // byte is expected back.
    QCOMPARE(packet.data, data.left(dlc));
}

void tst_SlcanCodec::overlongLineIsDroppedAndStreamResynchronises()
{
    SlcanLineAssembler assembler;
    const QByteArray junk(100000, 'A');
    // "t40D1" and both 100000-byte runs form one over-long line, dropped and counted once across
    // three chunks. The following CR ends the skip, and "t70B103" then parses normally.
    const Received received = receive({ "t40D1", junk, junk, "\rt70B103\r" }, &assembler);
    QCOMPARE(describe(received.packets), QStringLiteral("70b/1/03"));
    QCOMPARE(assembler.droppedLines(), 1);
    QCOMPARE(assembler.pendingBytes(), 0);

    // The longest line that can carry data is still accepted.
    const QByteArray longest = "t40DF" + QByteArray(30, '1') + "\r";
    // 5 header characters + 30 digits + CR = 36 bytes, which must equal kMaxLineLength; the next
    // line has one more digit and is dropped.
    QCOMPARE(longest.size(), SlcanLineAssembler::kMaxLineLength);
    QCOMPARE(receive({ longest }).packets.size(), 1);
    QCOMPARE(receive({ "t40DF" + QByteArray(31, '1') + "\r" }).packets.size(), 0);
}

void tst_SlcanCodec::parseFrameMatchesReference_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("packet");

    // Each line also pins the value, so a change that alters both sides alike is caught too.
    using B = QByteArray;
    QTest::newRow("plain frame") << B("t70C7010203040506FF\r") << "70c/7/010203040506ff";
    QTest::newRow("0x prefix in the identifier") << B("t0x51AB\r") << "5/1/ab";
    QTest::newRow("0x without a digit") << B("t0x 1AB\r") << "rejected";
    QTest::newRow("blanks around identifier digits") << B("t 5\t1AB\r") << "5/1/ab";
    QTest::newRow("identifier of blanks only") << B("t   1AB\r") << "rejected";
    QTest::newRow("vertical tab and form feed are blanks") << B("t\v5\f1AB\r") << "5/1/ab";
    // The (data, size) constructor keeps the bytes after the embedded NUL, which the row needs in
    // order to show that the NUL ends the identifier.
    QTest::newRow("NUL ends the identifier") << B("t5\0x1AB\r", 8) << "5/1/ab";
    QTest::newRow("NUL first: empty identifier") << B("t\0"
                                                      "551AB\r",
        8) << "rejected";
    QTest::newRow("sign after NUL still refused") << B("t5\0-1AB\r", 8) << "rejected";
    QTest::newRow("NUL ends a pair") << B("t1232A\0\0"
                                          "1\r",
        10) << "123/2/0a00";
    QTest::newRow("pair of blank and digit") << B("t1232 A\tB\r") << "123/2/0a0b";
    QTest::newRow("pair of one digit and CR") << B("t1231A\r") << "123/1/0a";
    QTest::newRow("pair of one digit and BEL") << B("t1231A\a") << "123/1/00";
    QTest::newRow("pair x5 reads as zero") << B("t1231x5\r") << "123/1/00";
    QTest::newRow("length F: 15 bytes, most beyond the line")
        << B("t123F11\r") << "123/15/110000000000000000000000000000";
    QTest::newRow("length 9 with blanks") << B("t1239010203040506070809\r") << "123/9/010203040506070809";
    QTest::newRow("length as blank") << B("t123 11\r") << "rejected";
    QTest::newRow("line shorter than the length field") << B("t123") << "rejected";
    QTest::newRow("identifier cut by the line") << B("t1") << "rejected";
    QTest::newRow("empty line") << B() << "rejected";
}

void tst_SlcanCodec::parseFrameMatchesReference()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, packet);

    CanPacket expected;
    const QString reference = parsed(referenceParseFrame(line, &expected), expected);
    CanPacket actual;
    // The codec must match the model, and the model must match the pinned text, so a change that
    // alters both alike still fails.
    QCOMPARE(parsed(SlcanCodec::parseFrame(line, &actual), actual), reference);
    QCOMPARE(reference, packet);
}

void tst_SlcanCodec::parseFrameMatchesReferenceOnRandomLines()
{
    // A fixed seed makes every run generate the same lines, so a failure repeats.
    QRandomGenerator random(20240611);
    CanPacket reused; // as a receive loop keeps one packet for every line
    for (int n = 0; n < 300000; ++n) {
        // Lengths run from 0 to kMaxLineLength inclusive, covering every length the assembler can
        // deliver.
        QByteArray line = randomText(&random, random.bounded(SlcanLineAssembler::kMaxLineLength + 1));
        // Three lines in four start with 't', so most reach field parsing rather than failing on
        // the first character.
        if (!line.isEmpty() && random.bounded(4) != 0)
            line[0] = 't';
        CanPacket expected;
        const QString reference = parsed(referenceParseFrame(line, &expected), expected);
        // Parsing into one packet reused across lines also catches bytes left over from an
        // earlier, longer line.
        const QString actual = parsed(SlcanCodec::parseFrame(line, &reused), reused);
        if (actual != reference)
            QFAIL(qPrintable(
                QStringLiteral("line %1: %2, expected %3").arg(QString::fromLatin1(line.toHex()), actual, reference)));
    }
}

void tst_SlcanCodec::assemblerMatchesReferenceOnRandomStreams()
{
    QRandomGenerator random(20240612);
    for (int stream = 0; stream < 200; ++stream) {
        SlcanLineAssembler assembler;
        ReferenceLineAssembler reference;
        // Long runs without a terminator now and then, so that over-long lines occur too.
        const bool sparseTerminators = stream % 4 == 0;
        for (int n = 0; n < 100; ++n) {
            QByteArray chunk = randomText(&random, random.bounded(1, 120));
            // In one stream in four, both terminators inside chunks are turned into letters, so
            // lines grow past kMaxLineLength.
            if (sparseTerminators)
                chunk.replace('\r', 'A').replace('\a', 'B');
            // One chunk in eight still ends with CR, which ends or resynchronises the pending
            // line.
            if (random.bounded(8) == 0)
                chunk.append('\r');
            QByteArrayList expected;
            QByteArrayList actual;
            reference.feed(chunk, [&](const QByteArray& line) { expected << line; });
            assembler.feed(chunk, [&](SlcanLine line) { actual << line.toByteArray(); });
            // The assemblers are compared after every chunk, so buffered state carried across
            // chunk boundaries must agree as well, not just the final lines.
            QCOMPARE(actual, expected);
            QCOMPARE(assembler.droppedLines(), reference.droppedLines());
            QCOMPARE(assembler.pendingBytes(), reference.pendingBytes());
        }
    }
}

void tst_SlcanCodec::byteLogs()
{
    // byteLog writes the prefix as given, each byte as two upper-case hex digits separated by
    // spaces, and then the raw text in "( )". The second case shows the text part stopping at the
    // NUL: "t\0x" gives "( t )".
    QCOMPARE(SlcanCodec::byteLog("RxByte:", QByteArray("z\r", 2)), QStringLiteral("RxByte:7A 0D ( z\r )"));
    QCOMPARE(SlcanCodec::byteLog("TxByte: ", QByteArray("t\0x", 3)), QStringLiteral("TxByte: 74 00 78 ( t )"));
}

QTEST_GUILESS_MAIN(tst_SlcanCodec)
#include "tst_slcancodec.moc"
