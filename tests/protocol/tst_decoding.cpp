/*
 * Feeds hand-written adapter text into a connected client and checks every signal the client
 * emits, in order. Connected creates a pseudo-terminal, a client on a ClientThread and a
 * DecodedSignals recorder, connects the client to the terminal's port, and reads away the set-up
 * bytes. A test then writes frames as t<id><dlc><data>\r lines on the master side. In every
 * expectation each frame yields exactly one rcv_Pack, so counting those signals tells when a
 * stream has been fully decoded.
 */
#include "ClientThread.h"
#include "PtyPair.h"

#include "QueuedSpy.h"
#include <QtTest>

namespace {
QString number(float value)
{
    return QString::number(double(value));
}

// Renders a vector as [a,b,c] with no spaces. For example, ids 1, 2, 3 give [1,2,3], and an empty
// vector gives [].
template <typename T>
QString list(const QVector<T>& values)
{
    QStringList parts;
    for (const T& v : values)
        parts << QString::number(double(v));
    return '[' + parts.join(',') + ']';
}

// Every decoded signal of the client as one readable line, in arrival order.
class DecodedSignals : public QObject {
public:
    // Each lambda formats its signal as name(args). rcv_Pack prints the id and the data in
    // lower-case hex, and prints a null name as null, which keeps an unnamed identifier apart from
    // an empty name.
    explicit DecodedSignals(SerialTopTavik* c)
    {
        connect(c, &SerialTopTavik::rcvSels, this, [this](int id, float r, float v, float snr) {
            add(QStringLiteral("rcvSels(%1, %2, %3, %4)").arg(id).arg(number(r), number(v), number(snr)));
        });
        connect(c, &SerialTopTavik::rcvObjs, this,
            [this](QVector<int> id, QVector<float> r, QVector<float> v, QVector<float> snr, int size) {
                add(QStringLiteral("rcvObjs(%1 %2 %3 %4, %5)").arg(list(id), list(r), list(v), list(snr)).arg(size));
            });
        connect(c, &SerialTopTavik::rcvNewMeas, this, [this] { add("rcvNewMeas()"); });
        connect(c, &SerialTopTavik::rcv_Pack, this, [this](int id, int dlc, QByteArray data, QString comment) {
            // Bumped before the line is added. Connected::receive polls this counter, and it rises
            // by one per frame.
            ++packets;
            add(QStringLiteral("rcv_Pack(%1, %2, %3, %4)")
                    .arg(QString::number(id, 16))
                    .arg(dlc)
                    .arg(QString::fromLatin1(data.toHex()), comment.isNull() ? QStringLiteral("null") : comment));
        });
        connect(c, &SerialTopTavik::rcv_RadarIdentificator, this,
            [this](int v) { add(QStringLiteral("rcv_RadarIdentificator(%1)").arg(v)); });
        connect(c, &SerialTopTavik::rcv_FirmwareRevision, this,
            [this](QString v) { add(QStringLiteral("rcv_FirmwareRevision(%1)").arg(v)); });
        connect(c, &SerialTopTavik::rcv_StateMeasEn, this,
            [this](bool v) { add(QStringLiteral("rcv_StateMeasEn(%1)").arg(v ? "true" : "false")); });
        connect(c, &SerialTopTavik::rcv_ThlDistance, this,
            [this](int v) { add(QStringLiteral("rcv_ThlDistance(%1)").arg(v)); });
        connect(c, &SerialTopTavik::rcv_ResultDiagnostic, this,
            [this](bool v) { add(QStringLiteral("rcv_ResultDiagnostic(%1)").arg(v ? "true" : "false")); });
        connect(c, &SerialTopTavik::rcv_TxMode, this, [this](int v) { add(QStringLiteral("rcv_TxMode(%1)").arg(v)); });
        connect(c, &SerialTopTavik::rcv_Sensitivity, this,
            [this](int v) { add(QStringLiteral("rcv_Sensitivity(%1)").arg(v)); });
    }

    // Cumulative over the whole connection; tests compare all of it or filter it.
    QStringList lines;
    // Never reset, so a second receive must pass the running total, as
    // targetsBeyondTheStoreAreIgnored does with 302.
    int packets = 0;

private:
    void add(const QString& line) { lines << line; }
};

// The test plays the adapter: it holds the pseudo-terminal's master and writes exact lines.
class Connected {
public:
    // decoded is built from worker.client(), which relies on worker being declared before decoded.
    // pty is declared first, so the port exists before the client connects to it.
    Connected()
        : decoded(worker.client())
    {
        // The spy is armed before ConnectToPort so that a connection change emitted at once is
        // still seen.
        QueuedSpy connected(worker.client(), &SerialTopTavik::connectedChanged);
        worker.client()->ConnectToPort(pty.portName(), 57600);
        connected.wait(5000);
        pty.read(1000, 7); // the adapter set-up
    }

    // Writes the raw text and waits up to 5 s for the total packet count to reach packetCount.
    // Returns false on timeout.
    bool receive(const QByteArray& stream, int packetCount)
    {
        pty.write(stream);
        return QTest::qWaitFor([&] { return decoded.packets >= packetCount; }, 5000);
    }

    // Members are destroyed in reverse order: the recorder first, then the client's worker, then
    // the terminal.
    PtyPair pty;
    ClientThread worker;
    DecodedSignals decoded;
};
}

class tst_Decoding : public QObject {
    Q_OBJECT
private slots:
    void packets_data();
    void packets();
    void measurementsKeepTheirOwnValues();
    void targetsBeyondTheStoreAreIgnored();
};

void tst_Decoding::packets_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QStringList>("decoded");

    // In a 70D frame, byte 0 is the id, byte 1 the SNR, bytes 2-3 the range in big-endian order
    // (01 2C = 300), and bytes 5-6 the speed.
    QTest::newRow("height: range is big-endian") << QByteArray("t70D705C8012C000000\r")
                                                 << QStringList { "rcvSels(5, 300, 0, 200)",
                                                        "rcv_Pack(70d, 7, 05c8012c000000, Orvel Info)" };
    // Speed is 11 bits of bytes 5-6 at 0.05 per step. Codes up to 1024 are positive, so 0x400
    // gives 51.2. Higher codes have 2048 subtracted: 1025 gives (1025 - 2048) * 0.05 = -51.15, and
    // 2047 gives -0.05.
    QTest::newRow("speed code 1024 stays positive")
        << QByteArray("t70D70100000A000400\r")
        << QStringList { "rcvSels(1, 10, 51.2, 0)", "rcv_Pack(70d, 7, 0100000a000400, Orvel Info)" };
    QTest::newRow("speed code 1025 is negative")
        << QByteArray("t70D70100000A000401\r")
        << QStringList { "rcvSels(1, 10, -51.15, 0)", "rcv_Pack(70d, 7, 0100000a000401, Orvel Info)" };
    QTest::newRow("speed code 2047 is -0.05")
        << QByteArray("t70D70100000A0007FF\r")
        << QStringList { "rcvSels(1, 10, -0.05, 0)", "rcv_Pack(70d, 7, 0100000a0007ff, Orvel Info)" };
    // F8 14 is masked to 0x014 = 20, which gives 20 * 0.05 = 1.
    QTest::newRow("speed bits 3-7 of byte 5 ignored")
        << QByteArray("t70D70100000A00F814\r")
        << QStringList { "rcvSels(1, 10, 1, 0)", "rcv_Pack(70d, 7, 0100000a00f814, Orvel Info)" };
    // Only the id and the SNR are present, so range and speed read as 0.
    QTest::newRow("short packet reads missing bytes as 0")
        << QByteArray("t70D20514\r") << QStringList { "rcvSels(5, 0, 0, 20)", "rcv_Pack(70d, 2, 0514, Orvel Info)" };
    // The three bytes after the 0x82 code are major, minor and build, read as signed, so 0x80
    // prints as -128.
    QTest::newRow("firmware revision") << QByteArray("t400482010203\r")
                                       << QStringList { "rcv_FirmwareRevision(Orvel-1M_1.2.3)",
                                              "rcv_Pack(400, 4, 82010203, Radar Back)" };
    QTest::newRow("revision bytes are signed") << QByteArray("t400482800102\r")
                                               << QStringList { "rcv_FirmwareRevision(Orvel-1M_-128.1.2)",
                                                      "rcv_Pack(400, 4, 82800102, Radar Back)" };
    // The value is three little-endian bytes after the code: 10 27 00 is 0x2710 = 10000, and FF FF
    // FF is 16777215.
    QTest::newRow("threshold is little-endian")
        << QByteArray("t400484102700\r")
        << QStringList { "rcv_ThlDistance(10000)", "rcv_Pack(400, 4, 84102700, Radar Back)" };
    QTest::newRow("threshold uses 24 bits")
        << QByteArray("t400484FFFFFF\r")
        << QStringList { "rcv_ThlDistance(16777215)", "rcv_Pack(400, 4, 84ffffff, Radar Back)" };
    QTest::newRow("tx mode non-zero is 1")
        << QByteArray("t40028507\r") << QStringList { "rcv_TxMode(1)", "rcv_Pack(400, 2, 8507, Radar Back)" };
    QTest::newRow("sensitivity is signed")
        << QByteArray("t400286FF\r") << QStringList { "rcv_Sensitivity(-1)", "rcv_Pack(400, 2, 86ff, Radar Back)" };
    QTest::newRow("identifier in byte 3") << QByteArray("t400481000005\r")
                                          << QStringList { "rcv_RadarIdentificator(5)",
                                                 "rcv_Pack(400, 4, 81000005, Radar Back)" };
    QTest::newRow("measurement enable")
        << QByteArray("t40028301\r") << QStringList { "rcv_StateMeasEn(true)", "rcv_Pack(400, 2, 8301, Radar Back)" };
    QTest::newRow("diagnostic result") << QByteArray("t4002FE00\r")
                                       << QStringList { "rcv_ResultDiagnostic(false)",
                                              "rcv_Pack(400, 2, fe00, Radar Back)" };
    // 0x4F0 still decodes as a 0x400 answer because bits 4-7 carry the address, but rcv_Pack
    // reports the raw id.
    QTest::newRow("address bits ignored, identifier kept")
        << QByteArray("t4F028301\r") << QStringList { "rcv_StateMeasEn(true)", "rcv_Pack(4f0, 2, 8301, Radar Back)" };
    // A code byte without bit 7 set yields only the raw packet.
    QTest::newRow("bit 7 clear decodes nothing")
        << QByteArray("t400402010203\r") << QStringList { "rcv_Pack(400, 4, 02010203, Radar Back)" };
    QTest::newRow("save answer decodes nothing")
        << QByteArray("t4001FF\r") << QStringList { "rcv_Pack(400, 1, ff, Radar Back)" };
    // An identifier with no known name gets a null name, which prints as null.
    QTest::newRow("unlisted identifier has a null name")
        << QByteArray("t1232ABCD\r") << QStringList { "rcv_Pack(123, 2, abcd, null)" };
    QTest::newRow("radar status is named only")
        << QByteArray("t60A101\r") << QStringList { "rcv_Pack(60a, 1, 01, Radar Status)" };
    QTest::newRow("measurement without targets")
        << QByteArray("t70B100\r") << QStringList { "rcvNewMeas()", "rcv_Pack(70b, 1, 00, Target Status)" };
    // 70B sets the target count to 3. Each 70C record is laid out like 70D: 01 10 00 64 00 00 14
    // is id 1, SNR 16, range 100 and speed 20 * 0.05 = 1. rcvObjs fires once the third record is
    // stored, before that record's rcv_Pack. The fourth record is beyond the count and yields only
    // its packet.
    QTest::newRow("three targets, then a fourth beyond the count")
        << QByteArray("t70B103\r"
                      "t70C701100064000014\r"
                      "t70C7021400C8000400\r"
                      "t70C70318012C0007FF\r"
                      "t70C704200190000000\r")
        << QStringList { "rcv_Pack(70b, 1, 03, Target Status)", "rcv_Pack(70c, 7, 01100064000014, Target Info)",
               "rcv_Pack(70c, 7, 021400c8000400, Target Info)",
               "rcvObjs([1,2,3] [100,200,300] [1,51.2,-0.05] [16,20,24], 3)",
               "rcv_Pack(70c, 7, 0318012c0007ff, Target Info)", "rcv_Pack(70c, 7, 04200190000000, Target Info)" };
}

void tst_Decoding::packets()
{
    QFETCH(QByteArray, stream);
    QFETCH(QStringList, decoded);
    Connected link;
    // Expects one rcv_Pack per \r-terminated frame.
    QVERIFY(link.receive(stream, stream.count('\r')));
    QCOMPARE(link.decoded.lines, decoded);
}

void tst_Decoding::measurementsKeepTheirOwnValues()
{
    // Two measurements in one burst: the first one's values must not be those of the second.
    Connected link;
    // The second 70B sets the count back to 1, so each single target gets its own rcvObjs. For the
    // second target, SNR 0x20 = 32 and range 0x0190 = 400.
    QVERIFY(link.receive("t70B101\rt70C701100064000014\rt70B101\rt70C702200190000000\r", 4));
    const QStringList objects = link.decoded.lines.filter("rcvObjs");
    QCOMPARE(objects,
        (QStringList { "rcvObjs([1] [100] [1] [16], 1)", "rcvObjs([2] [400] [0] [32], 1)" }));
}

void tst_Decoding::targetsBeyondTheStoreAreIgnored()
{
    Connected link;
    // The count is 0xFF = 255 and 300 records follow. The test expects a single rcvObjs of size
    // 255, and the remaining 45 records only produce packets.
    QByteArray stream("t70B1FF\r");
    for (int k = 0; k < 300; ++k)
        stream += "t70C701100064000014\r";
    QVERIFY(link.receive(stream, 301));
    QCOMPARE(link.decoded.lines.filter("rcvObjs").size(), 1);
    QVERIFY(link.decoded.lines.filter("rcvObjs").first().endsWith(", 255)"));
    // The client goes on decoding after the overflow.
    QVERIFY(link.receive("t70D705C8012C000000\r", 302));
    // The second-to-last line is the telemetry signal, because that frame's rcv_Pack comes last.
    QCOMPARE(link.decoded.lines.at(link.decoded.lines.size() - 2), QStringLiteral("rcvSels(5, 300, 0, 200)"));
}

QTEST_GUILESS_MAIN(tst_Decoding)
#include "tst_decoding.moc"
