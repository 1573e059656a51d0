#pragma once

#include "CanPacket.h"

#include <QMetaType>

// How one request ended.
struct RequestResult {
    enum class Outcome {
        Acknowledged, // a frame of the awaited class came: `answer`
        NoAnswer, // silent after the resends, or sent while the link was closed
        Cancelled, // never answered because the link went away or the queue was discarded
    };

    Outcome outcome = Outcome::NoAnswer;
    CanPacket answer;
    // How often the request went out again: with a resend, the sensor may have applied it twice,
    // and the answer may be a late one to an earlier send.
    int resends = 0;

    bool acknowledged() const { return outcome == Outcome::Acknowledged; }
};

Q_DECLARE_METATYPE(RequestResult)
