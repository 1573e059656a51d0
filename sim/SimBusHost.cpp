/*
 * Bridges the simulator and a CAN link. Received frames go into the simulator with the clock's
 * current time. pump sends what the simulator has queued, passes its notices on and re-arms a
 * single-shot timer for its next due time.
 */
#include "SimBusHost.h"

#include "CanBusLink.h"
#include "SensorSimulator.h"
#include "SimClock.h"

SimBusHost::SimBusHost(SensorSimulator* simulator, const SimClock* clock, QObject* parent)
    : QObject(parent)
    , simulator_(simulator)
    , clock_(clock)
    , link_(new CanBusLink(CanBusLink::kDefaultBitrate, this))
{
    dueTimer_.setSingleShot(true);
    dueTimer_.setTimerType(Qt::PreciseTimer);
    connect(&dueTimer_, &QTimer::timeout, this, &SimBusHost::pump);
    connect(link_, &FrameLink::logWarning, this, &SimBusHost::notice);
    connect(link_, &FrameLink::linkLost, this, &SimBusHost::lost);
}

SimBusHost::~SimBusHost() = default;

bool SimBusHost::open(const QString& busName, QString* error)
{
    // The connection dies with `scope` when open returns, so only failures during this open land
    // in `error`; start() later routes such errors to notice.
    QObject scope; // the reason of a failure is the caller's, not a notice
    connect(link_, &FrameLink::logError, &scope, [error](const QString& reason) { *error = reason; });
    return link_->open(busName, 0);
}

void SimBusHost::start()
{
    connect(link_, &FrameLink::logError, this, &SimBusHost::notice);
    connect(link_, &FrameLink::frameReceived, this, &SimBusHost::receiveFrame);
    // A received frame's answers leave at the next pump, which either the end of a receive or the
    // due timer sets off.
    connect(link_, &FrameLink::receiveEnded, this, &SimBusHost::pump);
    pump();
}

void SimBusHost::receiveFrame(const CanPacket& frame)
{
    simulator_->receiveFrame(frame, clock_->nowUs());
}

void SimBusHost::pump()
{
    const qint64 nowUs = clock_->nowUs();
    if (link_->isOpen()) {
        for (const CanPacket& frame : simulator_->takeFrames(nowUs))
            link_->send(frame);
    }
    for (const QString& text : simulator_->takeNotices())
        emit notice(text);
    SimClock::runUntil(&dueTimer_, simulator_->nextDueUs(), nowUs);
}
