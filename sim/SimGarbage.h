#pragma once

#include <QByteArray>

#include <random>

// Line noise for tests: what a real serial line and adapter mix into the stream. Every piece ends
// with CR or BEL and none is a t-line, so frames around it stay intact.
class SimGarbage {
public:
    explicit SimGarbage(quint32 seed)
        : random_(seed)
    {
    }

    // True for about one frame in four.
    bool due();
    QByteArray next();
    // `pieces` pieces in a row.
    QByteArray burst(int pieces);

private:
    int pick(int low, int high);
    QByteArray hexDigits(int count);
    QByteArray junk(int length);

    std::mt19937 random_;
};
