#pragma once

#include <QByteArray>
#include <QVector>

#include <array>

class QIODevice;
class QString;

// The two graph log formats, written from the plotter's key and value series.
// Text: the header line, "time; value;" for each graph, then line r holds point r of every graph
// ("key;value;" or " ; ;" where a graph has fewer points). Binary: one 12-byte little-endian
// record (qint32 graph, float key, float value) per point, in the same row-by-row order.
class GraphLogFile {
public:
    static constexpr int graphCount = 20;
    static constexpr int recordSize = 12;
    using Series = std::array<QVector<double>, graphCount>;

    struct Record {
        int graph;
        float key;
        float value;
    };

    static void writeText(QIODevice* device, const QString& header, const Series& keys, const Series& values);
    static void writeBinary(QIODevice* device, const Series& keys, const Series& values);

    // Records in file order. Records naming a graph outside 0 to 19 are skipped and a trailing
    // partial record is ignored: neither is written by this format, so they come from damage.
    static QVector<Record> parseBinary(const QByteArray& bytes);
};
