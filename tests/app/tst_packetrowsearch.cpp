// The row search of the packet viewer's tables, without a dialog: given the ID and DLC texts of the
// rows, where a packet of a kind goes.
#include "PacketRowSearch.h"

#include <QtTest>

// Checks PacketRowSearch::find against a table of cases, with no window or application object
// needed. Each case builds the shown rows from "ID/DLC" texts with the rows helper, then passes
// the packet's identifier and DLC as numbers. The expected value is the index of the row where the
// packet goes. Heading text at index 0 is never a match.
Q_DECLARE_METATYPE(QVector<PacketRowSearch::ShownKind>)

namespace {
// "ID/DLC" per row; the headings come first, as in the dialog.
QVector<PacketRowSearch::ShownKind> rows(const QStringList& packetRows)
{
    // The heading pair takes index 0, so the first packet row is index 1, which is how every
    // expected row in the cases counts.
    QVector<PacketRowSearch::ShownKind> shown { { "ID", "DLC" } };
    for (const QString& row : packetRows)
        shown.append({ row.section('/', 0, 0), row.section('/', 1, 1) });
    return shown;
}
}

class tst_PacketRowSearch : public QObject {
    Q_OBJECT

private slots:
    void find_data();
    void find();
};

void tst_PacketRowSearch::find_data()
{
    QTest::addColumn<QVector<PacketRowSearch::ShownKind>>("shown");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("dlc");
    QTest::addColumn<int>("row");

    QTest::newRow("empty table: row 1") << rows({ "/", "/" }) << 0x70D << 8 << 1;
    QTest::newRow("kind listed below another") << rows({ "70D/8", "70B/8", "/" }) << 0x70B << 8 << 2;
    QTest::newRow("same identifier, other DLC: next free row") << rows({ "70D/8", "/" }) << 0x70D << 7 << 2;
    QTest::newRow("identifier read as hexadecimal") << rows({ "123/1", "/" }) << 0x123 << 1 << 1;
    QTest::newRow("identifier of four digits") << rows({ "7FF/8", "1ABC/2" }) << 0x1ABC << 2 << 2;
    QTest::newRow("DLC read as decimal") << rows({ "123/12", "/" }) << 0x123 << 12 << 1;
    QTest::newRow("an identifier 0 row is free") << rows({ "000/8", "70D/8" }) << 0x70D << 8 << 1;
    QTest::newRow("an unreadable identifier is free") << rows({ "zz/1", "/" }) << 0x300 << 2 << 1;
    QTest::newRow("empty DLC reads as 0") << rows({ "123/", "/" }) << 0x123 << 0 << 1;
    // Expected -1 means no row matched and none was free, so the table has to grow.
    QTest::newRow("full table: grow") << rows({ "101/1", "102/1" }) << 0x103 << 1 << -1;
    QTest::newRow("headings only: grow") << rows({}) << 0x100 << 8 << -1;
}

void tst_PacketRowSearch::find()
{
    QFETCH(QVector<PacketRowSearch::ShownKind>, shown);
    QFETCH(int, id);
    QFETCH(int, dlc);
    QFETCH(int, row);
    QCOMPARE(PacketRowSearch::find(shown, id, dlc), row);
}

QTEST_APPLESS_MAIN(tst_PacketRowSearch)
#include "tst_packetrowsearch.moc"
