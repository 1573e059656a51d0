// Receive path throughput: SLCAN text through line assembly, extraction and dispatch, against a
// floor measured in the same run (a plain scan of the same buffer for terminators).
#include "RatioReporter.h"
#include "SerialTopTavik.h"
#include "SlcanCodec.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {
// One telemetry cycle as the sensor sends it: status, three targets, the selected target.
QByteArray telemetryStream(int cycles)
{
    QByteArray cycle;
    cycle += SlcanCodec::buildFrame(0x70B, 1, QByteArray::fromHex("03"));
    cycle += SlcanCodec::buildFrame(0x70C, 7, QByteArray::fromHex("01100064000014"));
    cycle += SlcanCodec::buildFrame(0x70C, 7, QByteArray::fromHex("021400C8000400"));
    cycle += SlcanCodec::buildFrame(0x70C, 7, QByteArray::fromHex("0318012C0007FF"));
    cycle += SlcanCodec::buildFrame(0x70D, 7, QByteArray::fromHex("05C8012C000000"));
    QByteArray stream;
    stream.reserve(cycle.size() * cycles);
    for (int k = 0; k < cycles; ++k)
        stream += cycle;
    return stream;
}

QList<QByteArray> chunksOf(const QByteArray& stream, int size)
{
    QList<QByteArray> chunks;
    for (int offset = 0; offset < stream.size(); offset += size)
        chunks << stream.mid(offset, size);
    return chunks;
}

const QByteArray& stream()
{
    static const QByteArray data = telemetryStream(2000);
    return data;
}

void BM_FloorScanForTerminators(benchmark::State& state)
{
    const auto chunks = chunksOf(stream(), int(state.range(0)));
    for (auto _ : state) {
        int lines = 0;
        for (const QByteArray& chunk : chunks)
            for (const char c : chunk)
                lines += SlcanCodec::isTerminator(c);
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * stream().size());
}

void BM_ClientReceivePath(benchmark::State& state)
{
    SerialTopTavik client;
    client.Init();
    const auto chunks = chunksOf(stream(), int(state.range(0)));
    for (auto _ : state) {
        for (const QByteArray& chunk : chunks)
            QMetaObject::invokeMethod(&client, "_logRx", Qt::DirectConnection, Q_ARG(QByteArray, chunk));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * stream().size());
}
}

// Chunk sizes: what a 57600 baud port delivers per read, and a large burst.
BENCHMARK(BM_FloorScanForTerminators)->Arg(64)->Arg(4096);
BENCHMARK(BM_ClientReceivePath)->Arg(64)->Arg(4096);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(RatioReporter::Pairs { { "BM_ClientReceivePath/64", "BM_FloorScanForTerminators/64" },
        { "BM_ClientReceivePath/4096", "BM_FloorScanForTerminators/4096" } });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
