/*
 * Keeps pending one-shot timers in a map ordered by due time, then start order. advance() and
 * runUntil() fire them one at a time through fireNext(), moving now to each due time. A timer
 * joins through schedule() when started and leaves through cancel() when stopped or destroyed. The
 * destructor marks the remaining timers inactive, so their later stop() does not reach the gone
 * clock.
 */
#include "VirtualClock.h"

class VirtualClock::Timer : public OneShotTimer {
public:
    explicit Timer(VirtualClock* clock)
        : clock_(clock)
    {
    }
    ~Timer() override { stop(); }

    void start(int ms, std::function<void()> onTimeout) override
    {
        stop();
        onTimeout_ = std::move(onTimeout);
        clock_->schedule(this, clock_->nowMs_ + ms);
    }
    void stop() override
    {
        if (active_)
            clock_->cancel(this);
        onTimeout_ = nullptr;
    }
    bool isActive() const override { return active_; }

    VirtualClock* clock_;
    std::function<void()> onTimeout_;
    bool active_ = false;
    Key key_ {};
};

VirtualClock::~VirtualClock()
{
    for (auto& entry : due_)
        entry.second->active_ = false;
}

std::unique_ptr<OneShotTimer> VirtualClock::createTimer()
{
    return std::make_unique<Timer>(this);
}

void VirtualClock::schedule(Timer* timer, qint64 dueMs)
{
    // nextOrder_ grows with every start, so two timers due at 100 ms fire in the order they were
    // started.
    timer->key_ = Key { dueMs, nextOrder_++ };
    timer->active_ = true;
    due_.emplace(timer->key_, timer);
}

void VirtualClock::cancel(Timer* timer)
{
    due_.erase(timer->key_);
    timer->active_ = false;
}

qint64 VirtualClock::nextDueMs() const
{
    return due_.empty() ? -1 : due_.begin()->first.dueMs;
}

bool VirtualClock::fireNext(qint64 untilMs)
{
    if (due_.empty() || due_.begin()->first.dueMs > untilMs)
        return false;
    Timer* timer = due_.begin()->second;
    // qMax keeps now from going back when a timer was started with a negative delay.
    nowMs_ = qMax(nowMs_, timer->key_.dueMs);
    due_.erase(due_.begin());
    timer->active_ = false;
    // The callback may restart or destroy its timer.
    auto onTimeout = std::move(timer->onTimeout_);
    timer->onTimeout_ = nullptr;
    if (onTimeout)
        onTimeout();
    return true;
}

void VirtualClock::advance(qint64 ms)
{
    const qint64 untilMs = nowMs_ + ms;
    while (fireNext(untilMs)) {
    }
    // Now ends at the target even when the last timer fell due earlier or none fired.
    nowMs_ = untilMs;
}

bool VirtualClock::runUntil(const std::function<bool()>& done, qint64 limitMs)
{
    const qint64 untilMs = nowMs_ + limitMs;
    while (!done()) {
        if (!fireNext(untilMs))
            return done();
    }
    return true;
}
