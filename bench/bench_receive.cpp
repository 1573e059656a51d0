// Receive path throughput: SLCAN text through line assembly, extraction and decoding to typed values,
// against a floor measured in the same run (a plain scan of the same buffer for terminators).
#include "OrvelCodec.h"
#include "RatioReporter.h"
#include "SlcanCodec.h"
#include "SlcanLineAssembler.h"

#include <QList>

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

void BM_ReceivePath(benchmark::State& state)
{
    const auto chunks = chunksOf(stream(), int(state.range(0)));
    SlcanLineAssembler assembler;
    CanPacket packet; // one for every line, as a receive loop keeps it
    for (auto _ : state) {
        for (const QByteArray& chunk : chunks) {
            assembler.feed(chunk, [&packet](SlcanLine line) {
                if (SlcanCodec::isDataLine(line) && SlcanCodec::parseFrame(line, &packet)) {
                    const OrvelCodec::Decoded decoded = OrvelCodec::decode(packet);
                    benchmark::DoNotOptimize(decoded);
                }
            });
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * stream().size());
}
}

// Chunk sizes: what a 57600 baud port delivers per read, and a large burst.
BENCHMARK(BM_FloorScanForTerminators)->Arg(64)->Arg(4096);
BENCHMARK(BM_ReceivePath)->Arg(64)->Arg(4096);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(RatioReporter::Pairs { { "BM_ReceivePath/64", "BM_FloorScanForTerminators/64" },
        { "BM_ReceivePath/4096", "BM_FloorScanForTerminators/4096" } });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
