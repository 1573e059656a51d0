#include "SlcanCodec.h"
#include "SlcanLineAssembler.h"

#include <QtTest>

namespace {
struct Received {
    QList<CanPacket> packets;
    int rejected = 0;
};

// What the receive side does with a stream: assemble lines, keep t-lines, extract them.
Received receive(const QList<QByteArray>& chunks, SlcanLineAssembler* assembler = nullptr)
{
    SlcanLineAssembler local;
    SlcanLineAssembler& lines = assembler ? *assembler : local;
    Received out;
    for (const QByteArray& chunk : chunks) {
        lines.feed(chunk, [&](const QByteArray& line) {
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

QString describe(const QList<CanPacket>& packets)
{
    QStringList parts;
    for (const CanPacket& p : packets)
        parts << QStringLiteral("%1/%2/%3").arg(p.id, 0, 16).arg(p.dlc).arg(QString::fromLatin1(p.data.toHex()));
    return parts.join(' ');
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
    void byteLogs();
};

void tst_SlcanCodec::receivedLines_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QString>("packets");
    QTest::addColumn<int>("rejected");

    using L = QList<QByteArray>;
    QTest::newRow("six bytes with empty data") << L { "t40D0\r" } << "40d/0/" << 0;
    QTest::newRow("five bytes dropped") << L { "t40D\r" } << "" << 0;
    QTest::newRow("adapter acknowledgement and lone CR dropped") << L { "z\r\r" } << "" << 0;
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
    QTest::newRow("signed pair reads as zero") << L { "t40D2-1+1\r" } << "40d/2/0000" << 0;
    QTest::newRow("lower-case digits") << L { "t40d2aBcd\r" } << "40d/2/abcd" << 0;
    QTest::newRow("digit before CR and pair beyond the line") << L { "t40D2F\r" } << "40d/2/0f00" << 0;
    QTest::newRow("bad pair reads as zero") << L { "t40D2ZZ11\r" } << "40d/2/0011" << 0;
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

    QTest::newRow("configuration request") << 0x210 << 7 << QByteArray::fromHex("02000000000000")
                                           << QByteArray("t210702000000000000\r");
    QTest::newRow("byte 0xFF is unsigned") << 0x100 << 2 << QByteArray::fromHex("ff0f") << QByteArray("t1002FF0F\r");
    QTest::newRow("identifier padded to three digits") << 0x5 << 1 << QByteArray::fromHex("ab") << QByteArray("t0051AB\r");
    QTest::newRow("only dlc bytes are formatted") << 0x2F0 << 1 << QByteArray::fromHex("8101") << QByteArray("t2F0181\r");
    QTest::newRow("empty payload") << 0x100 << 0 << QByteArray() << QByteArray("t1000\r");
}

void tst_SlcanCodec::buildFrame()
{
    QFETCH(int, id);
    QFETCH(int, dlc);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, frame);
    QCOMPARE(SlcanCodec::buildFrame(id, dlc, data), frame);

    // What the tool builds, the receive side reads back unchanged.
    CanPacket packet;
    QVERIFY(SlcanCodec::parseFrame(frame, &packet));
    QCOMPARE(packet.id, id);
    QCOMPARE(packet.dlc, dlc);
    QCOMPARE(packet.data, data.left(dlc));
}

void tst_SlcanCodec::overlongLineIsDroppedAndStreamResynchronises()
{
    SlcanLineAssembler assembler;
    const QByteArray junk(100000, 'A');
    const Received received = receive({ "t40D1", junk, junk, "\rt70B103\r" }, &assembler);
    QCOMPARE(describe(received.packets), QStringLiteral("70b/1/03"));
    QCOMPARE(assembler.droppedLines(), 1);
    QCOMPARE(assembler.pendingBytes(), 0);

    // The longest line that can carry data is still accepted.
    const QByteArray longest = "t40DF" + QByteArray(30, '1') + "\r";
    QCOMPARE(longest.size(), SlcanLineAssembler::kMaxLineLength);
    QCOMPARE(receive({ longest }).packets.size(), 1);
    QCOMPARE(receive({ "t40DF" + QByteArray(31, '1') + "\r" }).packets.size(), 0);
}

void tst_SlcanCodec::byteLogs()
{
    QCOMPARE(SlcanCodec::byteLog("RxByte:", QByteArray("z\r", 2)), QStringLiteral("RxByte:7A 0D ( z\r )"));
    QCOMPARE(SlcanCodec::byteLog("TxByte: ", QByteArray("t\0x", 3)), QStringLiteral("TxByte: 74 00 78 ( t )"));
}

QTEST_GUILESS_MAIN(tst_SlcanCodec)
#include "tst_slcancodec.moc"
