/*
 * Supplies the tool's real timers: each timer from createTimer is a single-shot, precise QTimer
 * that runs one stored callback when it fires, and one shared SystemClock hands them out.
 */
#include "SystemClock.h"

#include <QTimer>

namespace {
class EventLoopTimer : public OneShotTimer {
public:
    EventLoopTimer()
    {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // The callback may restart this timer; take it out first.
            auto onTimeout = std::move(onTimeout_);
            onTimeout_ = nullptr;
            if (onTimeout)
                onTimeout();
        });
    }

    void start(int ms, std::function<void()> onTimeout) override
    {
        onTimeout_ = std::move(onTimeout);
        timer_.start(ms);
    }

    void stop() override
    {
        timer_.stop();
        // Clearing the callback also releases whatever it captured.
        onTimeout_ = nullptr;
    }

    bool isActive() const override { return timer_.isActive(); }

private:
    QTimer timer_;
    std::function<void()> onTimeout_;
};
}

std::unique_ptr<OneShotTimer> SystemClock::createTimer()
{
    return std::make_unique<EventLoopTimer>();
}

SystemClock& SystemClock::instance()
{
    // A function-local static, created on first use; C++ guarantees that this first initialisation
    // happens once even when several threads reach it.
    static SystemClock clock;
    return clock;
}
