#pragma once

#include "CanPacket.h"

#include <QtGlobal>

#include <cstring>

// Reads the can-utils candump log format, "(1700000000.123456) can0 70D#00140190000000", as it
// streams in. Lines that lie whole in a chunk are read where they lie; only a line split across
// chunks is copied, into a buffer of the longest line, so a log of any size is read in constant
// memory. Frames with an 11-bit identifier and up to 8 data bytes are handed on with their recorded
// time; extended identifiers, remote requests and CAN FD frames are skipped and counted, and so are
// lines that do not parse.
class CandumpReader {
public:
    // Longer than any line candump writes (a CAN FD frame of 64 bytes with a long interface name).
    static constexpr int kMaxLineLength = 512;

    enum class LineKind { Frame, Blank, Extended, Remote, Fd, Malformed };

    struct Counts {
        qint64 lines = 0;
        qint64 frames = 0;
        qint64 extended = 0;
        qint64 remote = 0;
        qint64 fd = 0;
        qint64 malformed = 0;
        qint64 firstMalformedLine = 0; // counted from 1; 0 while every line parsed

        qint64 skipped() const { return extended + remote + fd; }
    };

    // One line without its line feed. A frame goes to `frame`, whose data buffer is reused.
    static LineKind parseLine(const char* begin, const char* end, CanPacket* frame);

    // Calls onFrame(const CanPacket&) for every frame in the bytes; the packet is valid during the
    // call only.
    template <typename OnFrame> void feed(const char* data, qint64 size, OnFrame&& onFrame)
    {
        const char* next = data;
        const char* const end = data + size;
        while (next != end) {
            const auto* lineFeed = static_cast<const char*>(std::memchr(next, '\n', size_t(end - next)));
            if (!lineFeed) {
                keepPending(next, end);
                return;
            }
            if (pending_ > 0 || overlong_) {
                keepPending(next, lineFeed);
                takePending(onFrame);
            } else {
                take(next, lineFeed, onFrame);
            }
            next = lineFeed + 1;
        }
    }

    // The end of the stream: a last line without a line feed is read too.
    template <typename OnFrame> void finish(OnFrame&& onFrame)
    {
        if (pending_ > 0 || overlong_)
            takePending(onFrame);
    }

    const Counts& counts() const { return counts_; }

private:
    template <typename OnFrame> void take(const char* begin, const char* end, OnFrame& onFrame)
    {
        ++counts_.lines;
        const LineKind kind = end - begin > kMaxLineLength ? LineKind::Malformed : parseLine(begin, end, &frame_);
        count(kind);
        if (kind == LineKind::Frame)
            onFrame(static_cast<const CanPacket&>(frame_));
    }

    template <typename OnFrame> void takePending(OnFrame& onFrame)
    {
        if (overlong_) {
            ++counts_.lines;
            count(LineKind::Malformed);
        } else {
            take(buffer_, buffer_ + pending_, onFrame);
        }
        pending_ = 0;
        overlong_ = false;
    }

    void keepPending(const char* begin, const char* end);
    void count(LineKind kind);

    char buffer_[kMaxLineLength];
    int pending_ = 0;
    // The line being collected is longer than the buffer: it is malformed, whatever follows.
    bool overlong_ = false;
    Counts counts_;
    CanPacket frame_;
};
