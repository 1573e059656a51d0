/*
 * Checks the graph log writer and reader against table-driven expectations. Each data row gives a
 * list of points, which keysOf and valuesOf split into per-graph series. The same series go to
 * both writeText and writeBinary, and the output is compared with the expected lines and bytes.
 * parseBinary is checked on its own with raw byte arrays, including out-of-range graph indices and
 * truncated input. A last test writes the binary form and reads it back to show that values
 * survive only to float precision.
 */
#include "GraphLogFile.h"
#include "GraphLogFixture.h"

#include <QBuffer>
#include <QtTest>

using namespace GraphLogFixture;

namespace {

// Groups the point keys by graph and keeps point order within each graph; operator[] creates a
// graph's list the first time that graph appears, so graphs with no points stay absent.
GraphLogFile::Series keysOf(const Points& points)
{
    GraphLogFile::Series keys;
    for (const Point& p : points)
        keys[p.graph].append(p.key);
    return keys;
}

// Same grouping as keysOf but for the values, so key n and value n of a graph always come from the
// same point.
GraphLogFile::Series valuesOf(const Points& points)
{
    GraphLogFile::Series values;
    for (const Point& p : points)
        values[p.graph].append(p.value);
    return values;
}

} // namespace

// Needed so Points can serve as a QTest data column and pass through QFETCH.
Q_DECLARE_METATYPE(GraphLogFixture::Points)

class tst_GraphLogFile : public QObject {
    Q_OBJECT

private slots:
    void writesBothFormats_data();
    void writesBothFormats();
    void parsesBinary_data();
    void parsesBinary();
    void binaryRoundTripRoundsToSinglePrecision();
};

void tst_GraphLogFile::writesBothFormats_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<Points>("points");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QByteArray>("records");

    // An empty plot still gives the header line followed by the headings line.
    QTest::newRow("empty plot gives the two heading lines and no record")
        << "Run 1" << Points {} << QStringList { "Run 1", headings() } << QByteArray();
    QTest::newRow("three points and one: row r holds point r of every graph")
        << "h" << threePlusOne() << QStringList { "h", headings() } + threePlusOneDataLines() << threePlusOneRecords();
    // The header's trailing line feed leaves an empty line before the headings; the point's graph
    // 0 cells come first and 19 empty cells follow.
    QTest::newRow("header with line feeds spans several lines")
        << "first\nsecond\n"
        << Points { { 0, 2, 3 } }
        << QStringList { "first", "second", "", headings(), "2.000000;3.000000;" + emptyCells(19) }
        << QByteArray::fromHex("00000000 00000040 00004040");
    // The empty header gives an empty first line; 1234.5678 is padded to six decimals, and
    // 123456.125 is written without thousands separators.
    QTest::newRow("last graph only, six decimals, minus sign, no grouping")
        << "" << Points { { 19, -0.5, 123456.125 }, { 19, 0.1, 1234.5678 } }
        << QStringList { "", headings(), emptyCells(19) + "-0.500000;123456.125000;",
               emptyCells(19) + "0.100000;1234.567800;" }
        << QByteArray::fromHex("13000000 000000bf 1020f147"
                               "13000000 cdcccc3d 2b529a44");
}

void tst_GraphLogFile::writesBothFormats()
{
    QFETCH(QString, header);
    QFETCH(Points, points);
    QFETCH(QStringList, lines);
    QFETCH(QByteArray, records);

    QBuffer text;
    text.open(QIODevice::WriteOnly);
    GraphLogFile::writeText(&text, header, keysOf(points), valuesOf(points));
    // Every line, the last one included, must end in a line feed, hence the extra '\n' after the
    // join.
    QCOMPARE(QString::fromUtf8(text.data()), lines.join('\n') + '\n');

    QBuffer binary;
    binary.open(QIODevice::WriteOnly);
    GraphLogFile::writeBinary(&binary, keysOf(points), valuesOf(points));
    // Compared as hex strings so that a failure prints the differing bytes readably.
    QCOMPARE(binary.data().toHex(), records.toHex());
}

void tst_GraphLogFile::parsesBinary_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Points>("points");

    QTest::newRow("empty file") << QByteArray() << Points {};
    QTest::newRow("records in file order")
        << threePlusOneRecords() << Points { { 0, 0.5, 100 }, { 1, 0.75, 250 }, { 0, 1.0, 101.25 }, { 0, 1.5, -2 } };
    // Only graph indices 0 to 19 survive parsing; the records on either side are dropped without
    // stopping the parse.
    QTest::newRow("graph 20 and graph -1 skipped") << QByteArray::fromHex("14000000 0000803f 00000040"
                                                                          "13000000 0000003f 0000c842"
                                                                          "ffffffff 0000803f 00000040")
                                                   << Points { { 19, 0.5, 100 } };
    QTest::newRow("huge graph index skipped") << QByteArray::fromHex("ffffff7f 0000803f 00000040") << Points {};
    // The second record lacks its last byte, so parsing keeps only the first whole record.
    QTest::newRow("trailing partial record ignored") << QByteArray::fromHex("01000000 0000403f 00007a43"
                                                                            "00000000 0000803f 0080ca")
                                                     << Points { { 1, 0.75, 250 } };
    QTest::newRow("shorter than one record") << QByteArray::fromHex("00000000 0000") << Points {};
}

void tst_GraphLogFile::parsesBinary()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Points, points);

    const QVector<GraphLogFile::Record> records = GraphLogFile::parseBinary(bytes);
    QCOMPARE(records.size(), points.size());
    for (int n = 0; n < points.size(); ++n) {
        QCOMPARE(records[n].graph, points[n].graph);
        // The expected numbers, such as 0.75 and 101.25, are exact in float, so the parsed float
        // widened to double compares equal.
        QCOMPARE(double(records[n].key), points[n].key);
        QCOMPARE(double(records[n].value), points[n].value);
    }
}

void tst_GraphLogFile::binaryRoundTripRoundsToSinglePrecision()
{
    // Values like 0.1 and 1.0 / 3 are not exact in float, so they expose the precision that the
    // binary form keeps.
    const Points points = { { 3, 0.1, 1234.5678 }, { 3, 1e-3, -7.3 }, { 0, 600.123456789, 1.0 / 3 } };
    QBuffer binary;
    binary.open(QIODevice::WriteOnly);
    GraphLogFile::writeBinary(&binary, keysOf(points), valuesOf(points));

    const QVector<GraphLogFile::Record> records = GraphLogFile::parseBinary(binary.data());
    // Row order: point 0 of graph 0, point 0 of graph 3, then point 1 of graph 3.
    const Points expected = { points[2], points[0], points[1] };
    QCOMPARE(records.size(), expected.size());
    for (int n = 0; n < expected.size(); ++n) {
        QCOMPARE(records[n].graph, expected[n].graph);
        // Comparing with float(expected) instead of the double shows that the stored value is the
        // single-precision rounding of the input.
        QCOMPARE(records[n].key, float(expected[n].key));
        QCOMPARE(records[n].value, float(expected[n].value));
    }
}

// No QApplication is needed, because only buffers and byte arrays are used.
QTEST_APPLESS_MAIN(tst_GraphLogFile)
#include "tst_graphlogfile.moc"
