/*
 * Models serial line timing at a baud rate, 10 bits per byte. receive books the arrival time of
 * input. send queues output items by ready time. take releases the bytes the line would have
 * clocked out by nowUs, part of an item if need be, and reports each frame it completes.
 * nextReleaseUs tells when the next byte will be out. outputFreeUs_ chains the items back to back.
 */
#include "SimSerialLine.h"

#include <algorithm>

namespace {
constexpr qint64 kBitsPerByte = 10;
constexpr qint64 kMicrosPerSecond = 1000000;
}

qint64 SimSerialLine::durationUs(qint64 count) const
{
    // A baud of 0 or less means transfer takes no time.
    if (baud_ <= 0)
        return 0;
    const qint64 bits = count * kBitsPerByte * kMicrosPerSecond;
    // Rounds up: at 115200 baud one byte takes 10e6/115200 ≈ 86.8, so 87 us.
    return (bits + baud_ - 1) / baud_;
}

qint64 SimSerialLine::receive(int count, qint64 nowUs)
{
    // Input queues behind earlier input; the result is when the last of these bytes has arrived.
    inputFreeUs_ = std::max(inputFreeUs_, nowUs) + durationUs(count);
    return inputFreeUs_;
}

void SimSerialLine::send(qint64 readyUs, const QByteArray& bytes, const CanPacket* frame)
{
    if (bytes.isEmpty())
        return;
    Item item { readyUs, bytes, frame != nullptr, frame ? *frame : CanPacket(), -1, 0 };
    // Ordered by ready time, first come first served among equals; an item on the line stays first.
    auto position = std::upper_bound(
        queue_.begin(), queue_.end(), readyUs, [](qint64 ready, const Item& queued) { return ready < queued.readyUs; });
    // An item already being sent stays first, even ahead of a new item that is ready earlier.
    if (position == queue_.begin() && !queue_.empty() && queue_.front().startUs >= 0)
        ++position;
    queue_.insert(position, std::move(item));
    // Lengthened from the later of its old end and readyUs.
    queueEndUs_ = std::max(queueEndUs_, readyUs) + durationUs(bytes.size());
    pendingBytes_ += bytes.size();
}

qint64 SimSerialLine::startOf(const Item& item) const
{
    // An item not yet started begins once it is ready and the line is free.
    return item.startUs >= 0 ? item.startUs : std::max(item.readyUs, outputFreeUs_);
}

QByteArray SimSerialLine::take(qint64 nowUs, const FrameSent& onFrameSent)
{
    QByteArray out;
    while (!queue_.empty()) {
        Item& item = queue_.front();
        const qint64 start = startOf(item);
        if (start > nowUs)
            break;
        item.startUs = start;
        const qint64 elapsed = nowUs - start;
        // Counts the bytes fully clocked out so far: at 115200 baud, 200 us after the start gives
        // 200·115200/1e7 = 2 bytes.
        const qint64 done = elapsed >= durationUs(item.bytes.size())
            ? item.bytes.size()
            : elapsed * baud_ / (kBitsPerByte * kMicrosPerSecond);
        out.append(item.bytes.constData() + item.sent, int(done) - item.sent);
        pendingBytes_ -= int(done) - item.sent;
        item.sent = int(done);
        if (item.sent < item.bytes.size())
            break;
        // The line frees at the item's computed end, not at nowUs. The next item may therefore
        // start before nowUs and be released in this same loop.
        outputFreeUs_ = start + durationUs(item.bytes.size());
        if (item.isFrame && onFrameSent)
            onFrameSent(outputFreeUs_, item.frame);
        queue_.pop_front();
    }
    return out;
}

qint64 SimSerialLine::nextReleaseUs() const
{
    if (queue_.empty())
        return kNever;
    const Item& item = queue_.front();
    // The time the next unsent byte is complete: sent + 1 byte durations after the item's start.
    return startOf(item) + durationUs(item.sent + 1);
}
