// The row matching of the telemetry table, without a window: which object each object row shows
// after a new list, given what the rows showed before.
#include "TrackerRowAssigner.h"

#include <QtTest>

namespace {
using Fill = TrackerRowAssigner::Fill;
using RowFill = TrackerRowAssigner::RowFill;

// The number in each expected entry is an index into the new object list, not an identifier. A
// Refresh row already showed that object; a Take row gets it new.
RowFill refresh(int object)
{
    return { Fill::Refresh, object };
}
RowFill take(int object)
{
    return { Fill::Take, object };
}
// Blank rows carry -1 as their index.
const RowFill blank { Fill::Blank, -1 };
}

Q_DECLARE_METATYPE(RowFill)
Q_DECLARE_METATYPE(QVector<RowFill>)

namespace QTest {
// This QTest::toString specialisation makes a failing comparison print entries such as "take 1".
// QTest frees the returned string with delete[], hence qstrdup.
template <> char* toString(const RowFill& fill)
{
    const char* kind = fill.fill == Fill::Refresh ? "refresh" : fill.fill == Fill::Take ? "take" : "blank";
    return qstrdup(QByteArray(kind).append(' ').append(QByteArray::number(fill.object)).constData());
}
}

class tst_TrackerRowAssigner : public QObject {
    Q_OBJECT

private slots:
    void assign_data();
    void assign();
    void shownId_data();
    void shownId();
};

// "shown" is the identifier text currently in each row. "objects" is the new list. "fills" has one
// entry per row, in table order.
void tst_TrackerRowAssigner::assign_data()
{
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QVector<int>>("objects");
    QTest::addColumn<QVector<RowFill>>("fills");

    const QStringList fourBlank { "", "", "", "" };

    QTest::newRow("first list fills rows in table order")
        << fourBlank << QVector<int> { 7, 9 } << QVector<RowFill> { take(0), take(1), blank, blank };
    // 9 is found in row 1, so that row refreshes index 0. 12 is unmatched and takes row 0, the
    // first row not refreshed.
    QTest::newRow("9 keeps its row, 12 takes the row of 7") << QStringList { "7", "9", "",
        "" } << QVector<int> { 9, 12 } << QVector<RowFill> { take(1), refresh(0), blank, blank };
    // 5 refreshes row 1. The unmatched 3 and 4 then take rows 0 and 2 in list order, and row 3 is
    // left blank.
    QTest::newRow("new identifiers take the rows not refreshed, in table order") << QStringList { "1", "5", "2",
        "" } << QVector<int> { 3, 5, 4 } << QVector<RowFill> { take(0), refresh(1), take(2), blank };
    QTest::newRow("rows left over are blanked") << QStringList { "1", "2", "3", "4" } << QVector<int> { 2 }
                                                << QVector<RowFill> { blank, refresh(0), blank, blank };
    QTest::newRow("empty list blanks every row")
        << QStringList { "1", "2", "", "" } << QVector<int> {} << QVector<RowFill> { blank, blank, blank, blank };
    // An empty cell reads as identifier 0, so object 0 matches row 1, the first blank row, rather
    // than taking row 0, which shows 5.
    QTest::newRow("identifier 0 matches the first blank row") << QStringList { "5", "", "", "" } << QVector<int> { 0 }
                                                              << QVector<RowFill> { blank, refresh(0), blank, blank };
    QTest::newRow("identifier 0 after a clear keeps the first row")
        << fourBlank << QVector<int> { 0, 3 } << QVector<RowFill> { refresh(0), take(1), blank, blank };
    // Both entries match row 1. The fill names index 1, so the later entry is the one shown.
    QTest::newRow("a shown identifier twice: both to its row, the later remains") << QStringList { "", "4", "",
        "" } << QVector<int> { 4, 4 } << QVector<RowFill> { blank, refresh(1), blank, blank };
    QTest::newRow("a new identifier twice: a row each") << QStringList { "1", "", "", "" } << QVector<int> { 6, 6 }
                                                        << QVector<RowFill> { take(0), take(1), blank, blank };
    QTest::newRow("an identifier shown twice matches its first row") << QStringList { "8", "8", "",
        "" } << QVector<int> { 8 } << QVector<RowFill> { refresh(0), blank, blank, blank };
    // "x" reads as 0, so object 0 matches row 0 before any blank row.
    QTest::newRow("text that is no number reads as 0") << QStringList { "x", "3", "", "" } << QVector<int> { 0 }
                                                       << QVector<RowFill> { refresh(0), blank, blank, blank };
    // With two rows and three new objects, each row takes one object and the third object is not
    // shown; the result has only two entries.
    QTest::newRow("entries beyond the free rows are not shown")
        << QStringList { "1", "2" } << QVector<int> { 3, 4, 5 } << QVector<RowFill> { take(0), take(1) };

    QStringList sixteen;
    QVector<int> reversed;
    QVector<RowFill> moved;
    // Row i shows i+1, while the list runs from 16 down to 1, so row i refreshes index 15-i.
    for (int i = 0; i < 16; ++i) {
        sixteen << QString::number(i + 1);
        reversed << 16 - i;
        moved << refresh(15 - i);
    }
    QTest::newRow("sixteen known objects in another order stay in their rows") << sixteen << reversed << moved;
}

void tst_TrackerRowAssigner::assign()
{
    QFETCH(QStringList, shown);
    QFETCH(QVector<int>, objects);
    QFETCH(QVector<RowFill>, fills);
    QCOMPARE(TrackerRowAssigner::assign(shown, objects), fills);
}

void tst_TrackerRowAssigner::shownId_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("id");

    QTest::newRow("decimal") << "42" << 42;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("not a number") << "abc" << 0;
    // The text is read only as decimal, so "1A" gives 0 and not its hexadecimal value.
    QTest::newRow("not hexadecimal") << "1A" << 0;
    QTest::newRow("largest identifier") << "255" << 255;
}

void tst_TrackerRowAssigner::shownId()
{
    QFETCH(QString, text);
    QFETCH(int, id);
    QCOMPARE(TrackerRowAssigner::shownId(text), id);
}

// No QApplication is created, because assign and shownId work without widgets.
QTEST_APPLESS_MAIN(tst_TrackerRowAssigner)
#include "tst_trackerrowassigner.moc"
