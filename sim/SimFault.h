#pragma once

#include <QString>

#include <optional>

// A fault aimed at one request: it strikes the K-th arrival of a kind of updater request, resends
// included. Written KIND:TARGET:K[:MS], e.g. "late:data:30:1100".
struct SimFault {
    enum class Kind {
        Late, // the answer leaves after MS milliseconds
        LoseAnswer, // the request is taken, its answer never leaves
        LoseRequest, // the request never reaches the sensor
        GarbageBurst, // a burst of line noise goes ahead of the answer
        Silent, // from this request on, for MS milliseconds, requests are taken but not answered
    };
    enum class Target {
        Header, // block headers
        Data, // data chunks
        Start, // start requests
        Request, // every updater request
    };

    Kind kind = Kind::Late;
    Target target = Target::Data;
    int k = 1;
    int ms = 0;

    // Empty, with the reason in `error`, when `text` is not a fault.
    static std::optional<SimFault> parse(const QString& text, QString* error);
    QString text() const;
};
