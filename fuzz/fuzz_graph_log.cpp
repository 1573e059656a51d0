// Any file loaded as a binary graph log. Only whole records naming one of the 20 graphs may come
// out, and writing what was loaded and loading it again must give every graph the same points.
#include "FuzzCheck.h"
#include "GraphLogFile.h"

#include <QBuffer>

#include <cmath>
#include <cstring>

namespace {
// Bit-exact, except that any NaN equals any NaN (widening to double may quiet a signalling one).
bool samePoint(float a, float b)
{
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

// The records grouped by graph, as the plotter holds them after loading.
void fillSeries(const QVector<GraphLogFile::Record>& records, GraphLogFile::Series* keys, GraphLogFile::Series* values)
{
    for (const GraphLogFile::Record& record : records) {
        (*keys)[record.graph].append(record.key);
        (*values)[record.graph].append(record.value);
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const QByteArray file = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), int(size));
    const QVector<GraphLogFile::Record> records = GraphLogFile::parseBinary(file);
    FUZZ_REQUIRE(records.size() <= int(size) / GraphLogFile::recordSize);
    for (const GraphLogFile::Record& record : records)
        FUZZ_REQUIRE(record.graph >= 0 && record.graph < GraphLogFile::graphCount);

    GraphLogFile::Series keys;
    GraphLogFile::Series values;
    fillSeries(records, &keys, &values);
    QBuffer saved;
    saved.open(QIODevice::WriteOnly);
    GraphLogFile::writeBinary(&saved, keys, values);
    FUZZ_REQUIRE(saved.size() == qint64(records.size()) * GraphLogFile::recordSize);

    GraphLogFile::Series keysAgain;
    GraphLogFile::Series valuesAgain;
    fillSeries(GraphLogFile::parseBinary(saved.data()), &keysAgain, &valuesAgain);
    for (int graph = 0; graph < GraphLogFile::graphCount; ++graph) {
        FUZZ_REQUIRE(keysAgain[graph].size() == keys[graph].size());
        for (int k = 0; k < keys[graph].size(); ++k) {
            FUZZ_REQUIRE(samePoint(float(keysAgain[graph][k]), float(keys[graph][k])));
            FUZZ_REQUIRE(samePoint(float(valuesAgain[graph][k]), float(values[graph][k])));
        }
    }
    return 0;
}
