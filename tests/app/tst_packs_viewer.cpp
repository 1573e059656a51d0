// The packet viewer dialog: its form, and its two tables as packets are entered and cleared.
#include "packs_viewer.h"

#include <QtTest>

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>

namespace {

// One call on the dialog: a received or sent packet, or a clearing.
struct Event {
    // Kind chooses which of the dialog's three slots tables() calls. The dlc field is kept apart
    // from data so that a case can pass a DLC larger than the bytes it holds.
    enum Kind { Rx, Tx, Clear } kind;
    int id = 0;
    int dlc = 0;
    QByteArray data;
    QString comment;
};

// Builds a received packet whose DLC is the length of its data, so three bytes give dlc 3. An
// omitted comment is an empty string and shows as an empty last cell.
Event rx(int id, const QByteArray& data, const QString& comment = QString())
{
    return { Event::Rx, id, int(data.size()), data, comment };
}
// Works the same as rx() but is routed by tables() to the sent-packets slot.
Event tx(int id, const QByteArray& data, const QString& comment = QString())
{
    return { Event::Tx, id, int(data.size()), data, comment };
}
// For a clearing, tables() reads only the kind; the other fields are never passed on.
const Event clear { Event::Clear, 0, 0, QByteArray(), QString() };

// Row 0 of each table holds these texts as ordinary cells, because both header views are hidden,
// so every expected table begins with this line.
const QString headings = QStringLiteral("ID|DLC|Data|Count|Comment");
// This payload is reused across cases; only the text its bytes make in the Data cell is compared.
const QByteArray orvelInfo = QByteArray::fromHex("0311012c00040100");

// Every row of a table as "ID|DLC|Data|Count|Comment".
QStringList tableText(const QTableWidget* table)
{
    QStringList rows;
    for (int row = 0; row < table->rowCount(); ++row) {
        QStringList cells;
        // A cell without an item is written as "<no item>". A row that lacks items then fails the
        // comparison with a readable line instead of dereferencing null.
        for (int column = 0; column < table->columnCount(); ++column)
            cells << (table->item(row, column) ? table->item(row, column)->text() : QStringLiteral("<no item>"));
        // Five empty cells join to "||||", the same form expectedTable pads with.
        rows << cells.join('|');
    }
    return rows;
}

// The headings, the given packet rows, then empty rows up to `rowCount`.
QStringList expectedTable(const QStringList& packetRows, int rowCount = 16)
{
    // With the default of 16 rows, one packet row gives the headings, that row, and fourteen
    // "||||" rows.
    QStringList rows { headings };
    rows << packetRows;
    // If the headings and packet rows already reach rowCount, nothing is added, so a grown table
    // is described by passing a larger rowCount.
    while (rows.size() < rowCount)
        rows << QStringLiteral("||||");
    return rows;
}

} // namespace

// Registers the event list as a metatype so a QTest data column can hold it and QFETCH can take it
// out again.
Q_DECLARE_METATYPE(QList<Event>)

class tst_PacksViewer : public QObject {
    Q_OBJECT

private slots:
    void form();
    void tables_data();
    void tables();
    void cellsAreKept();
};

void tst_PacksViewer::form()
{
    QWidget parent;
    // The viewer is created on the heap with a parent, so destroying the parent at the end of
    // form() deletes it.
    auto* viewer = new packs_viewer(&parent);
    QCOMPARE(viewer->parentWidget(), &parent);
    QCOMPARE(viewer->objectName(), QStringLiteral("packs_viewer"));
    // Although it has a parent, the viewer must be a top-level window of its own and not a widget
    // placed inside the parent.
    QVERIFY(viewer->isWindow());
    QVERIFY(!viewer->isModal());
    QVERIFY(viewer->isHidden());
    QCOMPARE(viewer->windowTitle(), QStringLiteral("Просмотр пакетов на шине CAN"));
    // The loop starts at methodOffset, so it skips everything inherited from the base classes. The
    // comparison therefore fails if the viewer's own slots are added, removed, renamed or
    // re-typed.
    const QMetaObject& meta = packs_viewer::staticMetaObject;
    QStringList methods;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
        methods << QString::fromLatin1(meta.method(i).methodSignature());
    QCOMPARE(methods,
        (QStringList { "on_checkPacksRx(int,int,QByteArray,QString)", "on_checkPacksTx(int,int,QByteArray,QString)",
            "on_clearTables()" }));
    // Because the size, minimum and maximum are all equal, the dialog is fixed at 650 by 380 and
    // cannot be resized.
    QCOMPARE(viewer->size(), QSize(650, 380));
    QCOMPARE(viewer->minimumSize(), QSize(650, 380));
    QCOMPARE(viewer->maximumSize(), QSize(650, 380));

    auto* grid = qobject_cast<QGridLayout*>(viewer->layout());
    QVERIFY(grid);
    QCOMPARE(grid->objectName(), QStringLiteral("gridLayout"));
    QCOMPARE(grid->columnStretch(0), 20);
    // Each name is paired with its grid row: each label sits directly above its table, all in
    // column 0.
    const QList<QPair<const char*, int>> cells { { "label", 0 }, { "tableWidget_PacksRx", 1 }, { "label_2", 2 },
        { "tableWidget_PacksTx", 3 } };
    for (const auto& [name, gridRow] : cells) {
        QWidget* widget = viewer->findChild<QWidget*>(QLatin1String(name));
        QVERIFY2(widget, name);
        // These preset values never match the expected rectangle, so a widget that the grid does
        // not report as its own fails the comparison.
        int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(grid->indexOf(widget), &row, &column, &rowSpan, &columnSpan);
        // QRect takes x as the column and y as the row, so QRect(0, gridRow, 1, 1) means column 0,
        // row gridRow, a single cell.
        QCOMPARE(QRect(column, row, columnSpan, rowSpan), QRect(0, gridRow, 1, 1));
    }
    QCOMPARE(viewer->findChild<QLabel*>("label")->text(), QStringLiteral("Входящие пакеты"));
    QCOMPARE(viewer->findChild<QLabel*>("label_2")->text(), QStringLiteral("Исходщие  пакеты"));

    for (const char* name : { "tableWidget_PacksRx", "tableWidget_PacksTx" }) {
        auto* table = viewer->findChild<QTableWidget*>(QLatin1String(name));
        QVERIFY2(table, name);
        QCOMPARE(table->columnCount(), 5);
        // A fresh table already holds the headings row and fifteen empty rows, sixteen in all, and
        // every cell has an item.
        QCOMPARE(tableText(table), expectedTable({}));
        QVERIFY(table->horizontalHeader()->isHidden());
        // The headings are shown in row 0 instead, so both header views stay hidden.
        QVERIFY(table->verticalHeader()->isHidden());
        QVERIFY(!table->verticalHeader()->highlightSections());
        QCOMPARE(table->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
        QCOMPARE(table->verticalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
    }
}

// Each data row gives the calls in order, then the full text expected in the received table and in
// the sent table. "untouched" is a fresh table that no call has written to.
void tst_PacksViewer::tables_data()
{
    QTest::addColumn<QList<Event>>("events");
    QTest::addColumn<QStringList>("received");
    QTest::addColumn<QStringList>("sent");

    const QStringList untouched = expectedTable({});

    // Shows the cell format: the identifier in hex, the DLC in decimal, each data byte as two hex
    // digits followed by a space, then the count and the comment.
    QTest::newRow("first packet to row 1 with count 1")
        << QList<Event> { rx(0x70D, orvelInfo, "Orvel Info") }
        << expectedTable({ "70D|8|03 11 01 2C 00 04 01 00 |1|Orvel Info" }) << untouched;
    QTest::newRow("sent packet to the other table")
        << QList<Event> { tx(0x200, QByteArray::fromHex("05000000000000"), "Radar Configuration") } << untouched
        << expectedTable({ "200|7|05 00 00 00 00 00 00 |1|Radar Configuration" });
    // Identifier 0x5 is padded to "005", and the byte 0x0f is written with upper-case digits as
    // "0F ".
    QTest::newRow("identifier padded to three digits, data upper-case")
        << QList<Event> { rx(0x5, QByteArray::fromHex("0f")) } << expectedTable({ "005|1|0F |1|" }) << untouched;
    // An identifier of four hex digits, 0x1ABC, is neither cut nor padded.
    QTest::newRow("identifier of four digits in full") << QList<Event> { rx(0x1ABC, QByteArray::fromHex("abcd")) }
                                                       << expectedTable({ "1ABC|2|AB CD |1|" }) << untouched;
    // A DLC of 12 shows as "12", not as the hex digit "C".
    QTest::newRow("DLC 12 in decimal") << QList<Event> { rx(0x123, QByteArray::fromHex("000102030405060708090a0b")) }
                                       << expectedTable({ "123|12|00 01 02 03 04 05 06 07 08 09 0A 0B |1|" })
                                       << untouched;
    // With no bytes, the Data cell is empty and has no trailing space.
    QTest::newRow("DLC 0: empty data") << QList<Event> { rx(0x60A, QByteArray(), "Radar Status") }
                                       << expectedTable({ "60A|0||1|Radar Status" }) << untouched;
    // A row is matched on identifier and DLC together, so 0x70D with 8 bytes and 0x70D with 7
    // bytes fill two rows.
    QTest::newRow("a second DLC of one identifier gets a row of its own")
        << QList<Event> { rx(0x70D, orvelInfo, "Orvel Info"), rx(0x70D, orvelInfo.left(7), "Orvel Info") }
        << expectedTable({ "70D|8|03 11 01 2C 00 04 01 00 |1|Orvel Info", "70D|7|03 11 01 2C 00 04 01 |1|Orvel Info" })
        << untouched;
    // Three 0x70B packets leave its row first, with a count of 3 and the data of the last one, 04
    // 00…. 0x70D stays in the second row with a count of 1.
    QTest::newRow("count rises in place with the newest data")
        << QList<Event> { rx(0x70B, QByteArray::fromHex("0200000000000000"), "Target Status"),
               rx(0x70D, orvelInfo, "Orvel Info"), rx(0x70B, QByteArray::fromHex("0300000000000000"), "Target Status"),
               rx(0x70B, QByteArray::fromHex("0400000000000000"), "Target Status") }
        << expectedTable(
               { "70B|8|04 00 00 00 00 00 00 00 |3|Target Status", "70D|8|03 11 01 2C 00 04 01 00 |1|Orvel Info" })
        << untouched;
    // After the clearing, only the packet that follows it is shown, with count 1. The sent table,
    // written before the clearing, is untouched again.
    QTest::newRow("clearing keeps the headings; counts start again at 1")
        << QList<Event> { rx(0x70B, QByteArray::fromHex("00"), "Target Status"), rx(0x70D, orvelInfo, "Orvel Info"),
               rx(0x70D, orvelInfo, "Orvel Info"), tx(0x200, QByteArray::fromHex("03"), "Radar Configuration"), clear,
               rx(0x70D, orvelInfo, "Orvel Info") }
        << expectedTable({ "70D|8|03 11 01 2C 00 04 01 00 |1|Orvel Info" }) << untouched;
    // Two packets with identifier 0, then one with 0x70D, end as a single 0x70D row with count 3:
    // the 0x70D packet takes the row of identifier 0 and its count goes on from there.
    QTest::newRow("an identifier 0 row is free: the next kind takes it and counts on")
        << QList<Event> { rx(0x000, QByteArray::fromHex("0102")), rx(0x000, QByteArray::fromHex("0102")),
               rx(0x70D, orvelInfo, "Orvel Info") }
        << expectedTable({ "70D|8|03 11 01 2C 00 04 01 00 |3|Orvel Info" }) << untouched;
    // The DLC cell shows the given 8, while the Data cell shows only the two bytes passed.
    QTest::newRow("a DLC beyond the data shows the bytes there are")
        << QList<Event> { { Event::Rx, 0x123, 8, QByteArray::fromHex("0102"), QString() } }
        << expectedTable({ "123|8|01 02 |1|" }) << untouched;

    QList<Event> sixteenKinds;
    QStringList sixteenRows;
    // Sixteen identifiers, 0x101 to 0x110, each with the byte AA. The expected identifier is
    // formatted in hex and then upper-cased, so 0x10A gives "10A".
    for (int kind = 1; kind <= 16; ++kind) {
        sixteenKinds << rx(0x100 + kind, QByteArray::fromHex("aa"));
        sixteenRows << QStringLiteral("%1|1|AA |1|").arg(0x100 + kind, 0, 16).toUpper();
    }
    // Sixteen packet rows plus the headings need 17 rows, so the table must gain exactly one row.
    QTest::newRow("a 16th kind grows that table by a row")
        << sixteenKinds << expectedTable(sixteenRows, 17) << untouched;
    // After the clearing, the grown table still has 17 rows, and all but the one new packet row
    // are empty again.
    QList<Event> grownThenCleared = sixteenKinds;
    grownThenCleared << clear << rx(0x70D, orvelInfo, "Orvel Info");
    QTest::newRow("a grown table keeps its rows when cleared")
        << grownThenCleared << expectedTable({ "70D|8|03 11 01 2C 00 04 01 00 |1|Orvel Info" }, 17) << untouched;
}

void tst_PacksViewer::tables()
{
    QFETCH(QList<Event>, events);
    QFETCH(QStringList, received);
    QFETCH(QStringList, sent);

    // A fresh viewer for each data row means no counts or rows carry over from another case.
    packs_viewer viewer;
    for (const Event& event : events) {
        switch (event.kind) {
        case Event::Rx:
            viewer.on_checkPacksRx(event.id, event.dlc, event.data, event.comment);
            break;
        case Event::Tx:
            viewer.on_checkPacksTx(event.id, event.dlc, event.data, event.comment);
            break;
        case Event::Clear:
            viewer.on_clearTables();
            break;
        }
    }
    // Whole tables are compared, the empty padding rows included, so a stray write to any cell
    // fails the test.
    QCOMPARE(tableText(viewer.findChild<QTableWidget*>("tableWidget_PacksRx")), received);
    QCOMPARE(tableText(viewer.findChild<QTableWidget*>("tableWidget_PacksTx")), sent);
}

// Entering and clearing change the texts of the cells made at the start; a table that grows keeps them.
void tst_PacksViewer::cellsAreKept()
{
    packs_viewer viewer;
    auto* table = viewer.findChild<QTableWidget*>("tableWidget_PacksRx");
    // Records the item pointers of the sixteen rows by five columns that exist before anything is
    // entered.
    QList<QTableWidgetItem*> before;
    for (int row = 0; row < table->rowCount(); ++row)
        for (int column = 0; column < table->columnCount(); ++column)
            before << table->item(row, column);

    // Twenty identifiers, 0x700 to 0x713, are more than the fifteen free rows, so the table has to
    // grow.
    for (int kind = 0; kind < 20; ++kind)
        viewer.on_checkPacksRx(0x700 + kind, 1, QByteArray(1, char(kind)), QString());
    viewer.on_clearTables();
    viewer.on_checkPacksRx(0x70D, 8, orvelInfo, "Orvel Info");

    // One headings row plus twenty kinds gives 21 rows, and the clearing does not shrink the table
    // back.
    QCOMPARE(table->rowCount(), 21);
    QList<QTableWidgetItem*> after;
    // Only the first sixteen rows, which existed from the start, are compared. Equal pointers show
    // that the viewer rewrote the items' texts rather than replacing the items.
    for (int row = 0; row < 16; ++row)
        for (int column = 0; column < table->columnCount(); ++column)
            after << table->item(row, column);
    QCOMPARE(after, before);
}

QTEST_MAIN(tst_PacksViewer)
#include "tst_packs_viewer.moc"
