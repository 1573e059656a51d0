/*
 * Table-driven Qt tests for OrvelCodec. The requests rows check the CAN identifier and hex payload
 * that each request builder produces. The kinds rows check how identifiers map to packet kinds and
 * names. The decode rows feed hand-built frames to decode and compare a text rendering of the
 * result. Each *_data slot fills columns that its matching slot reads back with QFETCH, one run
 * per row, and the Describe visitor with the target and setting helpers gives expected and decoded
 * values the same text, so each decode check is one string comparison.
 */
#include "OrvelCodec.h"

#include <QtTest>


using namespace OrvelCodec;

namespace {
// Floats with enough digits to tell neighbouring values apart: decoded values must be exact.
QString exact(float value)
{
    return QString::number(double(value), 'g', 9);
}

// Takes floats, so expected literals such as 51.2 are rounded to float just as a decoded value
// would be before printing.
QString target(const char* kind, int id, float range, float speed, float snr)
{
    return QStringLiteral("%1 id %2 range %3 speed %4 snr %5")
        .arg(QLatin1String(kind))
        .arg(id)
        .arg(exact(range), exact(speed), exact(snr));
}

QString setting(int code, int value)
{
    return QStringLiteral("setting %1 = %2").arg(code).arg(value);
}

// Visitor for std::visit over decode's result, with one overload per alternative; an alternative
// without an overload here stops this test from compiling.
struct Describe {
    QString operator()(std::monostate) const { return QStringLiteral("nothing"); }
    QString operator()(const TargetCount& v) const { return QStringLiteral("count %1").arg(v.count); }
    QString operator()(const TargetInfo& v) const { return describe("target", v.target); }
    QString operator()(const SelectedTarget& v) const { return describe("selected", v.target); }
    QString operator()(const SettingAnswer& v) const { return setting(v.code, v.value); }
    QString operator()(const RevisionAnswer& v) const
    {
        return QStringLiteral("revision %1.%2.%3").arg(v.major).arg(v.minor).arg(v.build);
    }
    // The bare char pointer becomes a QString through the implicit conversion from ASCII.
    QString operator()(const UpdaterStatus& v) const { return v.ready ? "ready" : "not ready"; }

    static QString describe(const char* kind, const TargetReport& t)
    {
        return target(kind, t.id, t.range, t.speed, t.snr);
    }
};

// Builds a received frame from hex text with dlc set to the byte count; an empty string gives an
// empty payload with dlc 0.
CanPacket frame(int id, const char* hex)
{
    const QByteArray data = QByteArray::fromHex(hex);
    return CanPacket { id, int(data.size()), data };
}
}

class tst_OrvelCodec : public QObject {
    Q_OBJECT
private slots:
    void requests_data();
    void requests();
    void kinds_data();
    void kinds();
    void decode_data();
    void decode();
};

void tst_OrvelCodec::requests_data()
{
    QTest::addColumn<CanPacket>("packet");
    QTest::addColumn<int>("id");
    QTest::addColumn<QByteArray>("payload");

    using P = QByteArray;
    // Six-byte source for the updater data rows, which take its first 6, 2 or 0 bytes.
    const quint8 chunk[6] = { 0x00, 0x11, 0x22, 0x33, 0xFE, 0xFF };

    // Configuration requests are 7 bytes: the code, then the value little-endian in bytes 1..3,
    // then zero padding; codes with bit 7 set write and codes without it read.
    QTest::newRow("read firmware revision") << configRequest(0, 0x02) << 0x200 << P("02000000000000");
    QTest::newRow("read measurement enable") << configRequest(0, 0x03) << 0x200 << P("03000000000000");
    QTest::newRow("read threshold") << configRequest(0, 0x04) << 0x200 << P("04000000000000");
    QTest::newRow("read diagnostic result") << configRequest(0, 0x7E) << 0x200 << P("7e000000000000");
    QTest::newRow("read transmit mode") << configRequest(0, 0x05) << 0x200 << P("05000000000000");
    QTest::newRow("read sensitivity") << configRequest(0, 0x06) << 0x200 << P("06000000000000");
    QTest::newRow("write measurement enable") << configRequest(0, 0x83, 1) << 0x200 << P("83010000000000");
    QTest::newRow("write transmit mode") << configRequest(0, 0x85, 1) << 0x200 << P("85010000000000");
    QTest::newRow("write sensitivity 255") << configRequest(0, 0x86, 0xFF) << 0x200 << P("86ff0000000000");
    // 1000 is 0x0003E8, hence e8 03 00 after the code.
    QTest::newRow("write threshold 1000") << configRequest(0, 0x84, 1000) << 0x200 << P("84e80300000000");
    QTest::newRow("threshold: bits 24..31 dropped")
        << configRequest(0, 0x84, 0xFF123456) << 0x200 << P("84563412000000");
    QTest::newRow("write sensor identifier") << configRequest(0, 0x81, 0x0A) << 0x200 << P("810a0000000000");
    QTest::newRow("save settings") << configRequest(0, 0xFF, 1) << 0x200 << P("ff010000000000");
    // The rows expect id 0x200 plus the address in bits 4..7: 5 gives 0x250, 15 gives 0x2F0, and
    // 19 keeps only 3, giving 0x230.
    QTest::newRow("configuration to address 5") << configRequest(5, 0x02) << 0x250 << P("02000000000000");
    QTest::newRow("configuration to address 15") << configRequest(15, 0x02) << 0x2F0 << P("02000000000000");
    QTest::newRow("address 19: low 4 bits") << configRequest(19, 0x02) << 0x230 << P("02000000000000");

    // Updater commands use the same 7-byte layout on base 0x100, so address 3 gives 0x130.
    QTest::newRow("updater status") << updaterCommand(0, 0x03, 0) << 0x100 << P("03000000000000");
    QTest::newRow("updater mode") << updaterCommand(0, 0x81, 1) << 0x100 << P("81010000000000");
    QTest::newRow("updater flash check") << updaterCommand(0, 0x82, 1) << 0x100 << P("82010000000000");
    QTest::newRow("updater start programming") << updaterCommand(0, 0x86, 1) << 0x100 << P("86010000000000");
    QTest::newRow("updater firmware flag") << updaterCommand(0, 0x87, 1) << 0x100 << P("87010000000000");
    QTest::newRow("updater erase") << updaterCommand(0, 0x88, 1) << 0x100 << P("88010000000000");
    QTest::newRow("updater at address 3") << updaterCommand(3, 0x88, 1) << 0x130 << P("88010000000000");
    // The key, block header and data rows expect shorter payloads, and their dlc must follow the
    // payload length.
    QTest::newRow("programming key") << updaterKey(0, OrvelProtocol::programmingKey()) << 0x100 << P("a55ac33c96");
    // Block header is 0x84 then a 32-bit little-endian offset, so 120 is 78 00 00 00 and all four
    // bytes are kept, including the top one.
    QTest::newRow("block header at 0") << updaterHeader(0, 0) << 0x100 << P("8400000000");
    QTest::newRow("block header at 120") << updaterHeader(0, 120) << 0x100 << P("8478000000");
    QTest::newRow("block header little-endian") << updaterHeader(0, 0xFF020304) << 0x100 << P("84040302ff");
    QTest::newRow("data chunk of 6") << updaterData(0, chunk, 6) << 0x100 << P("8500112233feff");
    QTest::newRow("data chunk of 2") << updaterData(2, chunk, 2) << 0x120 << P("850011");
    // With no data bytes the payload is only the 0x85 code.
    QTest::newRow("empty data chunk") << updaterData(0, chunk, 0) << 0x100 << P("85");
}

void tst_OrvelCodec::requests()
{
    QFETCH(CanPacket, packet);
    QFETCH(int, id);
    QFETCH(QByteArray, payload);

    // Compared as hex text so a mismatch prints identifiers in the form the rows use.
    QCOMPARE(QString::number(packet.id, 16), QString::number(id, 16));
    QCOMPARE(packet.data.toHex(), payload);
    // Every built request must carry a dlc equal to its actual payload length.
    QCOMPARE(packet.dlc, packet.data.size());
}

void tst_OrvelCodec::kinds_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");

    // The rows expect the address digit in bits 4..7 not to affect the kind, so 0x2F0 is
    // configuration and 0x350 an updater answer; the low digit still matters, so 0x70E next to
    // target info is unlisted.
    QTest::newRow("updater request") << 0x100 << int(PacketKind::UpdaterRequest) << "Updater Request";
    QTest::newRow("configuration") << 0x2F0 << int(PacketKind::RadarConfiguration) << "Radar Configuration";
    QTest::newRow("updater answer") << 0x350 << int(PacketKind::UpdaterResponse) << "Updater Responce";
    QTest::newRow("radar back") << 0x4F0 << int(PacketKind::RadarBack) << "Radar Back";
    QTest::newRow("radar status") << 0x61A << int(PacketKind::RadarStatus) << "Radar Status";
    QTest::newRow("target status") << 0x7FB << int(PacketKind::TargetStatus) << "Target Status";
    QTest::newRow("target info") << 0x70C << int(PacketKind::TargetInfo) << "Target Info";
    QTest::newRow("orvel info") << 0x72D << int(PacketKind::OrvelInfo) << "Orvel Info";
    // Three hex digits reach 0xFFF; bit 11 falls outside the class mask as it always did.
    QTest::newRow("bit 11 ignored") << 0xF0D << int(PacketKind::OrvelInfo) << "Orvel Info";
    QTest::newRow("unlisted") << 0x123 << int(PacketKind::Unlisted) << QString();
    QTest::newRow("unlisted next to a kind") << 0x70E << int(PacketKind::Unlisted) << QString();
}

void tst_OrvelCodec::kinds()
{
    QFETCH(int, id);
    QFETCH(int, kind);
    QFETCH(QString, name);

    QCOMPARE(int(kindOf(id)), kind);
    // QString equality treats null and empty alike, so the next check is what requires unlisted
    // kinds to give a null name rather than an empty one.
    QCOMPARE(packetName(kindOf(id)), name);
    QCOMPARE(packetName(kindOf(id)).isNull(), name.isNull());
}

void tst_OrvelCodec::decode_data()
{
    QTest::addColumn<CanPacket>("packet");
    QTest::addColumn<QString>("decoded");

    // Target layout in these rows: byte 0 id, byte 1 snr, bytes 2..3 big-endian range, and speed
    // from the low 3 bits of byte 5 with byte 6 in steps of 0.05; here 01 10 00 64 .. 14 gives id
    // 1, snr 16, range 100 and speed 20 × 0.05 = 1.0.
    QTest::newRow("target info") << frame(0x70C, "01100064000014") << target("target", 1, 100, 1.0, 16);
    QTest::newRow("orvel info") << frame(0x70D, "05c8012c000000") << target("selected", 5, 300, 0, 200);
    // The 11-bit speed code up to 1024 is positive and above that reads as 2048 less: 1025 becomes
    // -1023 × 0.05 = -51.15, and 2047 becomes -0.05.
    QTest::newRow("speed code 1024 stays positive")
        << frame(0x70D, "00000000000400") << target("selected", 0, 0, 51.2, 0);
    QTest::newRow("speed code 1025 is negative")
        << frame(0x70D, "00000000000401") << target("selected", 0, 0, -51.15, 0);
    QTest::newRow("speed code 2047") << frame(0x70D, "000000000007ff") << target("selected", 0, 0, -0.05, 0);
    QTest::newRow("speed bits 3..7 of byte 5 ignored")
        << frame(0x70C, "0000000000f814") << target("target", 0, 0, 1.0, 0);
    QTest::newRow("largest values") << frame(0x70C, "ffffffffffffff") << target("target", 255, 65535, -0.05, 255);
    QTest::newRow("short target: missing bytes read 0")
        << frame(0x70D, "05c8012c") << target("selected", 5, 300, 0, 200);
    QTest::newRow("empty target") << frame(0x70C, "") << target("target", 0, 0, 0, 0);

    // Target status carries the count in byte 0 alone; extra bytes are ignored and an empty frame
    // counts 0.
    QTest::newRow("target status") << frame(0x70B, "03") << "count 3";
    QTest::newRow("target status 255") << frame(0x70B, "ff00") << "count 255";
    QTest::newRow("empty target status") << frame(0x70B, "") << "count 0";

    // Radar back answers carry the code in the low 7 bits of byte 0 with bit 7 set; revision takes
    // bytes 1..3 as signed values, so 0x80 reads -128.
    QTest::newRow("revision") << frame(0x400, "82010203") << "revision 1.2.3";
    QTest::newRow("revision of negative bytes") << frame(0x400, "82807fff") << "revision -128.127.-1";
    // The sensor identifier comes from byte 3 only, as a signed byte, and bytes 1 and 2 are
    // ignored.
    QTest::newRow("sensor identifier from byte 3") << frame(0x400, "81000005") << setting(1, 5);
    QTest::newRow("negative sensor identifier") << frame(0x400, "817f7ffb") << setting(1, -5);
    // Measurement enable and transmit mode reduce any non-zero byte 1 to 1.
    QTest::newRow("measurement enabled") << frame(0x400, "8302") << setting(3, 1);
    QTest::newRow("measurement disabled") << frame(0x400, "8300") << setting(3, 0);
    // Threshold is bytes 1..3 little-endian: 10 27 00 gives 0x2710 = 10000, a fourth byte is
    // dropped, and missing bytes read 0.
    QTest::newRow("threshold little-endian") << frame(0x400, "84102700") << setting(4, 10000);
    QTest::newRow("threshold 24 bits") << frame(0x400, "84ffffffff") << setting(4, 16777215);
    QTest::newRow("short threshold") << frame(0x400, "8410") << setting(4, 16);
    QTest::newRow("transmit mode any non-zero") << frame(0x400, "8507") << setting(5, 1);
    QTest::newRow("sensitivity signed") << frame(0x400, "86ff") << setting(6, -1);
    QTest::newRow("sensitivity 127") << frame(0x400, "867f") << setting(6, 127);
    QTest::newRow("diagnostic result") << frame(0x400, "fe01") << setting(0x7E, 1);
    // 0xFF answers as code 127 with value 0 even when byte 1 is set.
    QTest::newRow("save answer: no value") << frame(0x400, "ff01") << setting(127, 0);
    // Without bit 7 in byte 0, or with no byte 0 at all, nothing is decoded.
    QTest::newRow("radar back without bit 7") << frame(0x400, "02010203") << "nothing";
    QTest::newRow("empty radar back") << frame(0x400, "") << "nothing";
    QTest::newRow("radar back from address 15") << frame(0x4F0, "8501") << setting(5, 1);

    // Updater answers decode only code 3 with bit 7 set, and a missing status byte reads as not
    // ready.
    QTest::newRow("updater ready") << frame(0x300, "8301") << "ready";
    QTest::newRow("updater not ready") << frame(0x300, "8300") << "not ready";
    QTest::newRow("updater status cut short") << frame(0x300, "83") << "not ready";
    QTest::newRow("updater answer without bit 7") << frame(0x300, "0301") << "nothing";
    QTest::newRow("updater answer to another code") << frame(0x300, "8401") << "nothing";
    QTest::newRow("updater answer from address 10") << frame(0x3A0, "8301") << "ready";

    // Radar status frames and the codec's own request identifiers decode to nothing, even when the
    // payload would read as an answer elsewhere.
    QTest::newRow("radar status") << frame(0x60A, "0102030405060708") << "nothing";
    QTest::newRow("own request echoed") << frame(0x200, "83010000000000") << "nothing";
    QTest::newRow("unlisted") << frame(0x123, "8301") << "nothing";
}

void tst_OrvelCodec::decode()
{
    QFETCH(CanPacket, packet);
    QFETCH(QString, decoded);

    // decode is qualified because the slot of the same name hides the namespace function inside
    // this class.
    QCOMPARE(std::visit(Describe {}, OrvelCodec::decode(packet)), decoded);
}

// Runs the tests under a QCoreApplication without a GUI; the moc include is needed because the
// Q_OBJECT test class is defined in this .cpp file.
QTEST_GUILESS_MAIN(tst_OrvelCodec)
#include "tst_orvelcodec.moc"
