#include "DeferredUpdate.h"

#include <algorithm>

DeferredUpdate::DeferredUpdate(std::function<void()> update)
    : update_(std::move(update))
{
    timer_.setSingleShot(true);
    // A coarse timer may fire early, and so update more often than the display can show.
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
        sinceLastUpdate_.start();
        update_();
    });
}

void DeferredUpdate::request()
{
    if (timer_.isActive())
        return;
    const qint64 sinceLast = sinceLastUpdate_.isValid() ? sinceLastUpdate_.elapsed() : kMinIntervalMs;
    timer_.start(int(std::max<qint64>(0, kMinIntervalMs - sinceLast)));
}
