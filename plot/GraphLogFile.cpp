/*
 * Serialises the plotter's twenty key and value series into the text and binary graph logs, and
 * reads binary logs back as records. Both writers walk the rows up to the longest key series and
 * take point r of each graph in turn, so the two files hold the points in the same order.
 */
#include "GraphLogFile.h"

#include <QIODevice>
#include <QTextStream>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

// Rows come from the key series only; each value series is expected to be as long as its key
// series.
int rowCount(const GraphLogFile::Series& keys)
{
    int rows = 0;
    for (const QVector<double>& series : keys)
        rows = std::max(rows, series.size());
    return rows;
}

QString number(double x)
{
    return QString::number(x, 'f', 6);
}

// The float's bits are copied rather than cast, then stored little-endian whatever the host byte
// order.
void putFloat(char* at, float x)
{
    quint32 bits;
    std::memcpy(&bits, &x, sizeof bits);
    qToLittleEndian(bits, at);
}

float takeFloat(const char* at)
{
    const quint32 bits = qFromLittleEndian<quint32>(at);
    float x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

} // namespace

void GraphLogFile::writeText(QIODevice* device, const QString& header, const Series& keys, const Series& values)
{
    QTextStream stream(device);
    stream << header << '\n';
    stream << QStringLiteral("time; value;").repeated(graphCount) << '\n';
    const int rows = rowCount(keys);
    for (int r = 0; r < rows; ++r) {
        QString line;
        for (int i = 0; i < graphCount; ++i) {
            // Example: graph 0 with 3 points and graph 1 with 1 point give 3 rows, and rows 1 and
            // 2 hold " ; ;" for graph 1.
            if (r < keys[i].size())
                line += number(keys[i][r]) + ';' + number(values[i][r]) + ';';
            else
                line += QStringLiteral(" ; ;");
        }
        stream << line << '\n';
    }
}

void GraphLogFile::writeBinary(QIODevice* device, const Series& keys, const Series& values)
{
    QByteArray bytes;
    const int rows = rowCount(keys);
    for (int r = 0; r < rows; ++r) {
        for (int i = 0; i < graphCount; ++i) {
            // Missing points are skipped, not padded, because each record names its own graph.
            if (r >= keys[i].size())
                continue;
            char record[recordSize];
            qToLittleEndian<qint32>(i, record);
            // Keys and values are narrowed to float here, so the binary log keeps less precision
            // than the text one.
            putFloat(record + 4, static_cast<float>(keys[i][r]));
            putFloat(record + 8, static_cast<float>(values[i][r]));
            bytes.append(record, recordSize);
        }
    }
    device->write(bytes);
}

QVector<GraphLogFile::Record> GraphLogFile::parseBinary(const QByteArray& bytes)
{
    QVector<Record> records;
    // Integer division drops a trailing partial record: 25 bytes give 2 records.
    const int wholeRecords = bytes.size() / recordSize;
    records.reserve(wholeRecords);
    for (int n = 0; n < wholeRecords; ++n) {
        const char* record = bytes.constData() + n * recordSize;
        const qint32 graph = qFromLittleEndian<qint32>(record);
        if (graph < 0 || graph >= graphCount)
            continue;
        records.append({ graph, takeFloat(record + 4), takeFloat(record + 8) });
    }
    return records;
}
