#pragma once

#include "SimFault.h"
#include "SimReport.h"

#include <QVector>

// Counts the requests that reach the sensor and tells what the faults of the command line do to
// each of them.
class SimFaultPlan {
public:
    struct Effect {
        bool reachesSensor = true;
        bool answered = true;
        int lateMs = -1; // -1: the usual answer time
        bool garbageBurst = false;
    };

    SimFaultPlan(const QVector<SimFault>& faults, SimReport* report);

    // For every request that reaches the sensor's address, in order of arrival; `updaterCode` is the
    // first payload byte of an updater request and -1 for any other request.
    Effect effectOn(int updaterCode, qint64 atUs);

private:
    static constexpr int kTargetCount = int(SimFault::Target::Request) + 1;

    void strike(const SimFault& fault, qint64 atUs, Effect* effect);

    QVector<SimFault> faults_;
    SimReport* report_;
    int arrivals_[kTargetCount] = {};
    qint64 silentUntilUs_ = -1;
};
