#pragma once

#include "CanPacket.h"
#include "SimConfig.h"

#include <QByteArray>

// The serial CAN adapter's command side: channel set-up, t-frames to the bus and the replies.
class SimAdapter {
public:
    struct Outcome {
        QByteArray reply; // what the adapter writes back, possibly nothing
        bool toBus = false; // `frame` goes onto the bus
        CanPacket frame;
    };

    explicit SimAdapter(SimReplyMode mode)
        : mode_(mode)
    {
    }

    // One line from the host, terminator included.
    Outcome handleLine(const QByteArray& line);
    // The adapter's answer to a line that overflowed its buffer.
    QByteArray overflowReply() const { return error(); }

    bool channelOpen() const { return open_; }

    // A t-line with exactly the digits its length calls for, ended by CR.
    static bool isWellFormedFrame(const QByteArray& line);

private:
    QByteArray accepted(const QByteArray& lawicelReply) const;
    QByteArray error() const;

    SimReplyMode mode_;
    bool open_ = false;
};
