#pragma once

#include "CanPacket.h"

#include <QByteArray>

#include <deque>
#include <functional>
#include <limits>

// Both directions of a serial line at `baud`, 10 bits per byte; baud 0 is an unpaced line.
// Bytes written by the host arrive one byte time after another; bytes for the host leave in
// the order they became ready, no faster than the line allows.
class SimSerialLine {
public:
    static constexpr qint64 kNever = std::numeric_limits<qint64>::max();

    explicit SimSerialLine(int baud)
        : baud_(baud)
    {
    }

    int baud() const { return baud_; }
    // Time in microseconds that `count` bytes take on the line.
    qint64 durationUs(qint64 count) const;

    // `count` bytes written by the host at nowUs; returns when the last of them has arrived.
    qint64 receive(int count, qint64 nowUs);

    // Queues bytes for the host, ready to leave at readyUs. A frame is reported when its last byte has left.
    void send(qint64 readyUs, const QByteArray& bytes, const CanPacket* frame = nullptr);
    using FrameSent = std::function<void(qint64 doneUs, const CanPacket& frame)>;
    // The bytes whose transmission has ended by nowUs.
    QByteArray take(qint64 nowUs, const FrameSent& onFrameSent);
    // When the next byte for the host will have left, or kNever.
    qint64 nextReleaseUs() const;
    // How long the bytes queued so far keep the line busy after atUs.
    qint64 backlogUs(qint64 atUs) const { return std::max<qint64>(0, queueEndUs_ - atUs); }
    int pendingBytes() const { return pendingBytes_; }

private:
    struct Item {
        qint64 readyUs;
        QByteArray bytes;
        bool isFrame;
        CanPacket frame;
        qint64 startUs = -1; // on the line since; -1 while waiting
        int sent = 0;
    };

    qint64 startOf(const Item& item) const;

    int baud_;
    qint64 inputFreeUs_ = 0;
    qint64 outputFreeUs_ = 0;
    qint64 queueEndUs_ = 0;
    int pendingBytes_ = 0;
    std::deque<Item> queue_;
};
