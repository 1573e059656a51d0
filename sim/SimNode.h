#pragma once

#include "CanPacket.h"
#include "SimConfig.h"
#include "SimFaultPlan.h"
#include "SimReport.h"
#include "SimScene.h"
#include "SimSensor.h"
#include "SimUpdater.h"

#include <QVector>

#include <optional>

// One sensor on the bus: its settings and flash, its updater, the scene it measures, the faults of
// the command line aimed at it, and its telemetry cycles, at a phase of their own as the clocks of
// separate sensors would run.
class SimNode {
public:
    // What the sensor puts on the bus for a request.
    struct Answer {
        CanPacket frame;
        qint64 readyUs = 0;
        bool answered = true; // false: taken, but the answer is lost
        bool garbageBurst = false; // line noise ahead of it
        bool imageAccepted = false; // a flag write found a valid image: see programmedImage()
    };

    // The sensor `index` of config.addresses; its saved settings come from its entry in the state file.
    SimNode(const SimConfig& config, int index, qint64 startUs, SimReport* report);

    // Empty, or why the state file could not be loaded (factory settings are used then).
    QString stateError() const { return stateError_; }
    // The address it answers on now; the one it was started with may have changed since.
    int address() const { return sensor_.address(); }

    // A request on the bus at atUs; nothing when it is meant for another node or never reaches the sensor.
    std::optional<Answer> takeRequest(const CanPacket& frame, qint64 atUs);

    // When its next telemetry cycle is due, or SimSerialLine::kNever.
    qint64 nextCycleUs() const { return nextCycleUs_; }
    // Measuring is on and the updater is not running.
    bool measuring() const;
    // The frames of the cycle due now; moves on to the next cycle.
    QVector<CanPacket> runCycle();
    // The cycle due now is left out.
    void skipCycle();

    const SimSettings& settings() const { return sensor_.settings(); }
    const SimSettings& savedSettings() const { return sensor_.savedSettings(); }
    const QByteArray& programmedImage() const { return updater_.programmedImage(); }
    bool updaterReady(qint64 nowUs) const { return updater_.ready(nowUs); }
    int imagesRefused() const { return updater_.imagesRefused(); }

private:
    qint64 cycleTimeUs(qint64 index) const;

    SimConfig config_;
    qint64 startUs_;
    qint64 phaseUs_;
    QString stateError_;
    SimSensor sensor_;
    SimUpdater updater_;
    SimScene scene_;
    SimFaultPlan faults_;
    qint64 cycleIndex_ = 1;
    qint64 nextCycleUs_;
    int requestsSeen_ = 0;
};
