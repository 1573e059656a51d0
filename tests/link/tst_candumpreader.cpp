/*
 * Checks CandumpReader on candump log text. parseLine sorts one line into a LineKind and fills a
 * CanPacket with id, data and recorded microseconds only for plain frames. Lines made by
 * CandumpTrace::formatLine must parse back unchanged. The streaming feed and finish pair must give
 * the same frames and counts however the text is cut. readAll and describe turn a whole stream
 * into one string, so a run in one-byte pieces and a run in one piece can be compared as text.
 */
#include "CandumpReader.h"
#include "CandumpTrace.h"

#include <QtTest>

Q_DECLARE_METATYPE(CandumpReader::LineKind)

namespace {
using Kind = CandumpReader::LineKind;

struct Read {
    QVector<CanPacket> frames;
    CandumpReader::Counts counts;
};

// The stream cut into pieces of `piece` bytes (0: in one piece).
Read readAll(const QByteArray& text, int piece = 0)
{
    CandumpReader reader;
    Read out;
    const auto keep = [&out](const CanPacket& frame) { out.frames << frame; };
    // Example: 10 bytes with piece 3 are fed as 3, 3, 3 and 1 bytes, and finish then flushes a
    // last line that has no line end; qMax(1, …) keeps the step positive for empty text.
    const int step = piece > 0 ? piece : qMax(1, text.size());
    for (int at = 0; at < text.size(); at += step)
        reader.feed(text.constData() + at, qMin(step, text.size() - at), keep);
    reader.finish(keep);
    out.counts = reader.counts();
    return out;
}

// Dereferences recordedUs, so every frame the reader returns must carry its time; a frame prints
// as id@time:data, e.g. 70b@1000001:01, and all the counts follow it.
QString describe(const Read& read)
{
    QStringList parts;
    for (const CanPacket& f : read.frames)
        parts
            << QStringLiteral("%1@%2:%3").arg(f.id, 0, 16).arg(*f.recordedUs).arg(QString::fromLatin1(f.data.toHex()));
    const CandumpReader::Counts& c = read.counts;
    parts << QStringLiteral("lines %1 frames %2 ext %3 rtr %4 fd %5 bad %6 first %7")
                 .arg(c.lines)
                 .arg(c.frames)
                 .arg(c.extended)
                 .arg(c.remote)
                 .arg(c.fd)
                 .arg(c.malformed)
                 .arg(c.firstMalformedLine);
    return parts.join(QLatin1Char(' '));
}
}

class tst_CandumpReader : public QObject {
    Q_OBJECT
private slots:
    void parseLine_data();
    void parseLine();
    void formattedFramesReadBack();
    void streamReadsAlikeInAnyPieces_data();
    void streamReadsAlikeInAnyPieces();
};

void tst_CandumpReader::parseLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("id");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<qint64>("timeUs");

    const QByteArray none;
    // Times are seconds.fraction turned into microseconds: "5.5" gives 5500000, and digits past
    // the sixth are cut, so 2.123456789 gives 2123456.
    QTest::newRow("candump -l") << QByteArray("(1700000000.123456) can0 70D#00140190000000") << Kind::Frame << 0x70D
                                << QByteArray::fromHex("00140190000000") << qint64(1700000000123456);
    QTest::newRow("no data") << QByteArray("(0.000000) vcan0 123#") << Kind::Frame << 0x123 << none << qint64(0);
    QTest::newRow("direction flag, CR LF") << QByteArray("(1.500000) vcan0 7FF#0102 R\r") << Kind::Frame << 0x7FF
                                           << QByteArray::fromHex("0102") << qint64(1500000);
    QTest::newRow("short fraction, lower case")
        << QByteArray("(5.5) can0 0ab#ff") << Kind::Frame << 0xAB << QByteArray::fromHex("FF") << qint64(5500000);
    QTest::newRow("nanoseconds cut to micros")
        << QByteArray("(2.123456789) can0 001#00") << Kind::Frame << 1 << QByteArray(1, '\0') << qint64(2123456);
    QTest::newRow("bytes with dots") << QByteArray("(1.0) can0 100#11.22.33") << Kind::Frame << 0x100
                                     << QByteArray::fromHex("112233") << qint64(1000000);
    QTest::newRow("raw length code of 8 bytes") << QByteArray("(1.0) can0 100#1122334455667788_D") << Kind::Frame
                                                << 0x100 << QByteArray::fromHex("1122334455667788") << qint64(1000000);
    // Non-frame kinds carry no id, data or time in their rows, because parseLine only checks the
    // kind for them.
    QTest::newRow("blank") << QByteArray(" \t\r") << Kind::Blank << 0 << none << qint64(0);
    QTest::newRow("extended") << QByteArray("(1.0) can0 12345678#00") << Kind::Extended << 0 << none << qint64(0);
    QTest::newRow("largest extended") << QByteArray("(1.0) can0 FFFFFFFF#00") << Kind::Extended << 0 << none
                                      << qint64(0);
    // The error-frame row is classed like any 8-digit identifier, as Extended.
    QTest::newRow("error frame") << QByteArray("(1.0) can0 20000080#0000000000000000") << Kind::Extended << 0 << none
                                 << qint64(0);
    QTest::newRow("remote") << QByteArray("(1.0) can0 123#R") << Kind::Remote << 0 << none << qint64(0);
    QTest::newRow("remote with length") << QByteArray("(1.0) can0 123#R4 T") << Kind::Remote << 0 << none << qint64(0);
    QTest::newRow("CAN FD") << QByteArray("(1.0) can0 123##1001122") << Kind::Fd << 0 << none << qint64(0);
    // Malformed covers bad brackets or spacing, standard ids above 7FF or shorter than three
    // digits, an odd count of data digits or too many of them, a trailing dot, _D on fewer than 8
    // bytes, unknown or doubled flags, R12, times that are too large or negative, and a 9-digit
    // id.
    for (const char* bad : { "can0 123#00", "(1.0 can0 123#00", "(1.) can0 123#00", "(1.0)can0 123#00", "(1.0) can0",
             "(1.0) can0 800#00", "(1.0) can0 12#00", "(1.0) can0 123#0", "(1.0) can0 123#001122334455667788",
             "(1.0) can0 123#11.", "(1.0) can0 123#1122_D", "(1.0) can0 123#00 X", "(1.0) can0 123#00 R R",
             "(1.0) can0 123 00", "(1.0) can0 123#R12", "(1234567890123.0) can0 123#00",
             "(99999999999999999999.0) can0 123#00", "(-1.0) can0 123#00", "(1.0) can0 FFFFFFFFF#00" })
        QTest::newRow(bad) << QByteArray(bad) << Kind::Malformed << 0 << none << qint64(0);
}

void tst_CandumpReader::parseLine()
{
    QFETCH(QByteArray, line);
    QFETCH(Kind, kind);
    QFETCH(int, id);
    QFETCH(QByteArray, data);
    QFETCH(qint64, timeUs);

    // data is filled beforehand, so a Frame result must replace it rather than append to it; dlc
    // must then equal the data's size.
    CanPacket frame;
    frame.data = "leftover from the line before";
    QCOMPARE(CandumpReader::parseLine(line.constData(), line.constData() + line.size(), &frame), kind);
    if (kind != Kind::Frame)
        return;
    QCOMPARE(frame.id, id);
    QCOMPARE(frame.dlc, data.size());
    QCOMPARE(frame.data, data);
    QCOMPARE(frame.recordedUs, std::optional<qint64>(timeUs));
}

// What the simulator and orvelctl write comes back as it went in.
void tst_CandumpReader::formattedFramesReadBack()
{
    const CanPacket frames[] = { { 0x70D, 7, QByteArray::fromHex("00140190000000") }, { 0x2F0, 0, QByteArray() },
        { 0x7FF, 8, QByteArray::fromHex("FFFFFFFFFFFFFFFF") } };
    const qint64 times[] = { 1700000000123456, 0, 42 };
    for (int k = 0; k < 3; ++k) {
        const QByteArray line = CandumpTrace::formatLine(times[k], frames[k]);
        CanPacket read;
        // The end pointer leaves out the last byte formatLine writes, so the line is parsed
        // without its end; id, data and time must come back as written, including time 0 and a 7FF
        // frame of eight FF bytes.
        QCOMPARE(CandumpReader::parseLine(line.constData(), line.constData() + line.size() - 1, &read), Kind::Frame);
        QCOMPARE(read.id, frames[k].id);
        QCOMPARE(read.data, frames[k].data);
        QCOMPARE(*read.recordedUs, times[k]);
    }
}

void tst_CandumpReader::streamReadsAlikeInAnyPieces_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("frames, skipped and bad lines") << QByteArray(
        "(1.000001) can0 70B#01\n"
        "\n"
        "(1.000002) can0 1ABCDEF0#00\n"
        "garbage\n"
        "(1.000003) can0 123#R\n"
        "(1.000004) can0 123##0AA\n"
        "(1.000005) can0 70D#0014\n"
        "(1.000006) can0 xyz\n") << "70b@1000001:01 70d@1000005:0014 lines 8 frames 2 ext 1 rtr 1 fd 1 bad 2 first 4";
    QTest::newRow("last line without its end")
        << QByteArray("(1.0) a 001#01\n(2.0) a 002#02")
        << "1@1000000:01 2@2000000:02 lines 2 frames 2 ext 0 rtr 0 fd 0 bad 0 first 0";
    // A line longer than kMaxLineLength counts as one malformed line and reading resumes at the
    // next line, even when the long line is the last and has no end.
    const QByteArray overlong = "(1.0) " + QByteArray(CandumpReader::kMaxLineLength, 'x') + " 001#01\n";
    QTest::newRow("over-long line") << "(1.0) a 001#01\n" + overlong + "(3.0) a 003#03\n"
                                    << "1@1000000:01 3@3000000:03 lines 3 frames 2 ext 0 rtr 0 fd 0 bad 1 first 2";
    QTest::newRow("over-long last line") << "(1.0) a 001#01\n" + overlong.chopped(1)
                                         << "1@1000000:01 lines 2 frames 1 ext 0 rtr 0 fd 0 bad 1 first 2";
    // "(1.0) " and " 001#01" add 13 bytes to the filler, so this line is exactly kMaxLineLength
    // long and must still parse.
    const QByteArray longest = "(1.0) " + QByteArray(CandumpReader::kMaxLineLength - 13, 'x') + " 001#01";
    QTest::newRow("line of the longest length") << longest + "\n"
                                                << "1@1000000:01 lines 1 frames 1 ext 0 rtr 0 fd 0 bad 0 first 0";
}

void tst_CandumpReader::streamReadsAlikeInAnyPieces()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, expected);

    QCOMPARE(describe(readAll(text)), expected);
    // A piece of one byte splits every line and every timestamp across feed calls; each piece size
    // must still give the identical description.
    for (int piece : { 1, 2, 3, 7, 64 })
        QVERIFY2(describe(readAll(text, piece)) == expected, qPrintable(QStringLiteral("pieces of %1").arg(piece)));
}

QTEST_GUILESS_MAIN(tst_CandumpReader)
#include "tst_candumpreader.moc"
