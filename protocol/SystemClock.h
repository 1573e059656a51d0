#pragma once

#include "Clock.h"

// Timers of the thread's event loop (QTimer), for the tool itself.
class SystemClock : public Clock {
public:
    std::unique_ptr<OneShotTimer> createTimer() override;
    // One shared instance is enough: it holds no state.
    static SystemClock& instance();
};
