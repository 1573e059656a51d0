#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// Points and the log files they must give, written out by hand.
namespace GraphLogFixture {

struct Point {
    int graph;
    double key;
    double value;
};
using Points = QVector<Point>;

inline QString emptyCells(int count)
{
    return QStringLiteral(" ; ;").repeated(count);
}

inline QString headings()
{
    return QStringLiteral("time; value;").repeated(20);
}

// Graph 0: (0.5, 100), (1, 101.25), (1.5, -2); graph 1: (0.75, 250).
inline Points threePlusOne()
{
    return { { 0, 0.5, 100 }, { 0, 1.0, 101.25 }, { 0, 1.5, -2 }, { 1, 0.75, 250 } };
}

inline QStringList threePlusOneDataLines()
{
    return { "0.500000;100.000000;0.750000;250.000000;" + emptyCells(18), "1.000000;101.250000;" + emptyCells(19),
        "1.500000;-2.000000;" + emptyCells(19) };
}

// Row by row, within a row by graph: (0, point 0), (1, point 0), (0, point 1), (0, point 2).
inline QByteArray threePlusOneRecords()
{
    return QByteArray::fromHex("00000000 0000003f 0000c842" // 0, 0.5, 100
                               "01000000 0000403f 00007a43" // 1, 0.75, 250
                               "00000000 0000803f 0080ca42" // 0, 1, 101.25
                               "00000000 0000c03f 000000c0"); // 0, 1.5, -2
}

} // namespace GraphLogFixture
