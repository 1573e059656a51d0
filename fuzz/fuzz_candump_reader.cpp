// Any bytes read as a candump log. Read whole, a byte at a time and cut in two where the input says,
// it gives the same frames and counts; every frame is a standard one of at most 8 bytes with its
// recorded time, every line is counted once, and a frame written back in the candump format reads as
// the same frame.
#include "CandumpReader.h"
#include "CandumpTrace.h"
#include "FuzzCheck.h"

#include <QVector>

#include <algorithm>

namespace {
struct Read {
    QVector<CanPacket> frames;
    CandumpReader::Counts counts;
};

// In pieces of `piece` bytes, the last one whatever is left.
Read readInPieces(const char* data, size_t size, size_t piece)
{
    CandumpReader reader;
    Read out;
    const auto keep = [&out](const CanPacket& frame) { out.frames.append(frame); };
    for (size_t at = 0; at < size; at += piece)
        reader.feed(data + at, qint64(std::min(piece, size - at)), keep);
    reader.finish(keep);
    out.counts = reader.counts();
    return out;
}

bool sameFrame(const CanPacket& a, const CanPacket& b)
{
    return a.id == b.id && a.dlc == b.dlc && a.data == b.data && a.recordedUs == b.recordedUs;
}

bool sameRead(const Read& a, const Read& b)
{
    const CandumpReader::Counts& x = a.counts;
    const CandumpReader::Counts& y = b.counts;
    return a.frames.size() == b.frames.size()
        && std::equal(a.frames.begin(), a.frames.end(), b.frames.begin(), sameFrame) && x.lines == y.lines
        && x.frames == y.frames && x.extended == y.extended && x.remote == y.remote && x.fd == y.fd
        && x.malformed == y.malformed && x.firstMalformedLine == y.firstMalformedLine;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const auto* data = reinterpret_cast<const char*>(bytes);
    const Read whole = readInPieces(data, size, std::max<size_t>(size, 1));
    FUZZ_REQUIRE(sameRead(whole, readInPieces(data, size, 1)));
    if (size > 1) {
        const size_t cut = 1 + bytes[size - 1] % (size - 1);
        FUZZ_REQUIRE(sameRead(whole, readInPieces(data, size, cut)));
    }

    const CandumpReader::Counts& counts = whole.counts;
    FUZZ_REQUIRE(counts.lines <= qint64(std::count(data, data + size, '\n')) + 1);
    FUZZ_REQUIRE(counts.frames == whole.frames.size());
    FUZZ_REQUIRE(counts.frames + counts.skipped() + counts.malformed <= counts.lines);
    FUZZ_REQUIRE((counts.malformed > 0) == (counts.firstMalformedLine > 0));
    FUZZ_REQUIRE(counts.firstMalformedLine <= counts.lines);
    for (const CanPacket& frame : whole.frames) {
        FUZZ_REQUIRE(frame.id >= 0 && frame.id <= 0x7FF);
        FUZZ_REQUIRE(frame.dlc >= 0 && frame.dlc <= 8 && frame.data.size() == frame.dlc);
        FUZZ_REQUIRE(frame.recordedUs && *frame.recordedUs >= 0);
        const QByteArray line = CandumpTrace::formatLine(*frame.recordedUs, frame);
        CanPacket again;
        FUZZ_REQUIRE(CandumpReader::parseLine(line.constData(), line.constData() + line.size() - 1, &again)
            == CandumpReader::LineKind::Frame);
        FUZZ_REQUIRE(sameFrame(again, frame));
    }
    return 0;
}
