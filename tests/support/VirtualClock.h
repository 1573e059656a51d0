#pragma once

#include "Clock.h"

#include <QtGlobal>

#include <functional>
#include <map>

// Time for the protocol core that passes only when a test says so: advance() fires the timers that
// fall due on the way, in order of their due time (equal times in start order), so a test of a
// 30-second erase wait takes no real time.
class VirtualClock : public Clock {
public:
    VirtualClock() = default;
    ~VirtualClock() override;
    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;

    std::unique_ptr<OneShotTimer> createTimer() override;

    qint64 nowMs() const { return nowMs_; }
    // Lets `ms` pass; timers started meanwhile fire too when they fall due within it.
    void advance(qint64 ms);
    // Advances to the next due timer at a time until `done` holds; false when nothing is left to
    // fire or `limitMs` passed first.
    bool runUntil(const std::function<bool()>& done, qint64 limitMs = 3600 * 1000);
    // The due time of the next timer, or -1 when none runs.
    qint64 nextDueMs() const;

private:
    class Timer;
    friend class Timer;

    struct Key {
        qint64 dueMs;
        quint64 order;
        bool operator<(const Key& other) const
        {
            return dueMs != other.dueMs ? dueMs < other.dueMs : order < other.order;
        }
    };

    void schedule(Timer* timer, qint64 dueMs);
    void cancel(Timer* timer);
    bool fireNext(qint64 untilMs);

    qint64 nowMs_ = 0;
    quint64 nextOrder_ = 0;
    std::map<Key, Timer*> due_;
};
