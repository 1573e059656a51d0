#pragma once

#include <QDateTime>
#include <QElapsedTimer>

// Steady microseconds that read as wall-clock time: the epoch at start plus the monotonic time since.
class SimClock {
public:
    SimClock()
        : epochUs_(QDateTime::currentMSecsSinceEpoch() * 1000)
    {
        elapsed_.start();
    }

    qint64 nowUs() const { return epochUs_ + elapsed_.nsecsElapsed() / 1000; }

private:
    qint64 epochUs_;
    QElapsedTimer elapsed_;
};
