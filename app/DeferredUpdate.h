#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <functional>

// Runs an update of the widgets once for all the requests of a pass of the event loop, and at most
// once per frame of the display: a bus that delivers a measurement every millisecond would
// otherwise have the GUI thread redraw the table and the plot for each of them. The first request
// after a quiet spell is served at the next pass, so that a slow sensor is shown without delay.
class DeferredUpdate {
public:
    static constexpr int kMinIntervalMs = 16;

    explicit DeferredUpdate(std::function<void()> update);

    void request();

private:
    std::function<void()> update_;
    QTimer timer_;
    QElapsedTimer sinceLastUpdate_;
};
