#pragma once

#include "SlcanCodec.h"
#include "SlcanLine.h"

#include <QByteArray>

#include <cstring>

// Cuts the received byte stream into lines at CR or BEL. A line is bounded: a stream that never
// ends a line cannot grow memory; the over-long line is dropped up to the next terminator.
// Lines that lie whole in a chunk are handed on where they are; only a line split across chunks is
// copied, into a buffer of the longest line.
class SlcanLineAssembler {
public:
    // The longest line that can carry data: "t", 3 identifier digits, 1 length digit, 30 data digits, CR.
    static constexpr int kMaxLineLength = 36;

    // Calls onLine(SlcanLine line) for every complete line, terminator included; the view is valid
    // during the call only.
    template <typename OnLine> void feed(const QByteArray& chunk, OnLine&& onLine)
    {
        const char* const end = chunk.constData() + chunk.size();
        const char* next = chunk.constData();
        if (overflowed_)
            next = afterTerminator(next, end);
        if (pending_ > 0 && next != end)
            next = completePending(next, end, onLine);
        while (next != end) {
            const char* const limit = next + qMin<qptrdiff>(end - next, kMaxLineLength);
            const char* const terminator = findTerminator(next, limit);
            if (terminator != limit) {
                onLine(SlcanLine(next, int(terminator + 1 - next)));
                next = terminator + 1;
            } else if (limit - next == kMaxLineLength) {
                ++droppedLines_;
                next = afterTerminator(limit, end);
            } else {
                std::memcpy(buffer_, next, size_t(end - next));
                pending_ = int(end - next);
                next = end;
            }
        }
    }

    void reset()
    {
        pending_ = 0;
        overflowed_ = false;
    }

    int droppedLines() const { return droppedLines_; }
    int pendingBytes() const { return pending_; }

private:
    static const char* findTerminator(const char* from, const char* to)
    {
        while (from != to && !SlcanCodec::isTerminator(*from))
            ++from;
        return from;
    }

    // Skips an over-long line up to its terminator; stays in that state when the chunk ends first.
    const char* afterTerminator(const char* from, const char* end)
    {
        const char* const terminator = findTerminator(from, end);
        overflowed_ = terminator == end;
        return overflowed_ ? end : terminator + 1;
    }

    // Continues the line that an earlier chunk began.
    template <typename OnLine> const char* completePending(const char* next, const char* end, OnLine& onLine)
    {
        const char* const limit = next + qMin<qptrdiff>(end - next, kMaxLineLength - pending_);
        const char* const terminator = findTerminator(next, limit);
        const int taken = int((terminator != limit ? terminator + 1 : limit) - next);
        std::memcpy(buffer_ + pending_, next, size_t(taken));
        pending_ += taken;
        if (terminator != limit) {
            const int length = pending_;
            pending_ = 0;
            onLine(SlcanLine(buffer_, length));
        } else if (pending_ == kMaxLineLength) {
            pending_ = 0;
            ++droppedLines_;
            return afterTerminator(limit, end);
        }
        return next + taken;
    }


    char buffer_[kMaxLineLength];
    int pending_ = 0;
    bool overflowed_ = false;
    int droppedLines_ = 0;
};
