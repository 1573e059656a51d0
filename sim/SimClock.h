#pragma once

#include "SimSerialLine.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <limits>

// Steady microseconds that read as wall-clock time: the epoch at start plus the monotonic time since.
class SimClock {
public:
    SimClock()
        : epochUs_(QDateTime::currentMSecsSinceEpoch() * 1000)
    {
        elapsed_.start();
    }

    qint64 nowUs() const { return epochUs_ + elapsed_.nsecsElapsed() / 1000; }

    // Runs the single-shot `timer` out at dueUs, or stops it for SimSerialLine::kNever. Whole
    // milliseconds, rounded up, so that the due time has always passed when the timer fires.
    static void runUntil(QTimer* timer, qint64 dueUs, qint64 nowUs)
    {
        if (dueUs == SimSerialLine::kNever) {
            timer->stop();
            return;
        }
        const qint64 waitMs = std::max<qint64>(0, (dueUs - nowUs + 999) / 1000);
        timer->start(int(std::min<qint64>(waitMs, std::numeric_limits<int>::max())));
    }

private:
    qint64 epochUs_;
    QElapsedTimer elapsed_;
};
