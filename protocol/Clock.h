#pragma once

#include <functional>
#include <memory>

// A single-shot timer whose time source can be replaced: the real one runs on the event loop,
// a test's runs in virtual time.
class OneShotTimer {
public:
    virtual ~OneShotTimer() = default;
    // Restarts the timer if it runs; `onTimeout` is called once when `ms` have passed.
    virtual void start(int ms, std::function<void()> onTimeout) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

// Makes the timers of the protocol core.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::unique_ptr<OneShotTimer> createTimer() = 0;
};
