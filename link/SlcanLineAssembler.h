#pragma once

#include "SlcanCodec.h"

#include <QByteArray>

// Cuts the received byte stream into lines at CR or BEL. A line is bounded: a stream that never
// ends a line cannot grow memory; the over-long line is dropped up to the next terminator.
class SlcanLineAssembler {
public:
    // The longest line that can carry data: "t", 3 identifier digits, 1 length digit, 30 data digits, CR.
    static constexpr int kMaxLineLength = 36;

    SlcanLineAssembler() { buffer_.reserve(kMaxLineLength); }

    // Calls onLine(const QByteArray& line) for every complete line, terminator included.
    template <typename OnLine>
    void feed(const QByteArray& chunk, OnLine&& onLine)
    {
        for (const char byte : chunk) {
            if (overflowed_) {
                if (SlcanCodec::isTerminator(byte))
                    overflowed_ = false;
                continue;
            }
            buffer_.append(byte);
            if (SlcanCodec::isTerminator(byte)) {
                onLine(buffer_);
                buffer_.resize(0); // keeps the reserved capacity
            } else if (buffer_.size() >= kMaxLineLength) {
                overflowed_ = true;
                ++droppedLines_;
                buffer_.resize(0);
            }
        }
    }

    void reset()
    {
        buffer_.resize(0);
        overflowed_ = false;
    }

    int droppedLines() const { return droppedLines_; }
    int pendingBytes() const { return buffer_.size(); }

private:
    QByteArray buffer_;
    bool overflowed_ = false;
    int droppedLines_ = 0;
};
