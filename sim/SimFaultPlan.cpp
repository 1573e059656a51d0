/*
 * Decides, request by request, which faults from the command line strike one sensor. effectOn
 * counts each arrival against every target it matches, then fires each fault whose k equals that
 * target's running count. strike folds each fault that fires into one Effect. A Silent fault also
 * sets silentUntilUs_, a time window that outlives its own request.
 */
#include "SimFaultPlan.h"

#include "OrvelProtocol.h"

#include <algorithm>

using namespace OrvelProtocol;

namespace {
constexpr qint64 kMicrosPerMilli = 1000;

// Only updater requests match Request, because their codes are 0 or more; a request passed as -1
// matches no target at all.
bool counts(SimFault::Target target, int updaterCode)
{
    switch (target) {
    case SimFault::Target::Header:
        return updaterCode == kUpdrHeader;
    case SimFault::Target::Data:
        return updaterCode == kUpdrData;
    case SimFault::Target::Start:
        return updaterCode == kUpdrStartProg;
    case SimFault::Target::Request:
        return updaterCode >= 0;
    }
    return false;
}
}

SimFaultPlan::SimFaultPlan(const QVector<SimFault>& faults, SimReport* report)
    : faults_(faults)
    , report_(report)
{
}

SimFaultPlan::Effect SimFaultPlan::effectOn(int updaterCode, qint64 atUs)
{
    // All targets are counted before any fault is checked, so faults on different targets can
    // strike on the same request. For example, with Header k=2 and Request k=3, the second header
    // that is also the third updater request triggers both.
    bool counted[kTargetCount];
    for (int target = 0; target < kTargetCount; ++target) {
        counted[target] = counts(SimFault::Target(target), updaterCode);
        arrivals_[target] += counted[target] ? 1 : 0;
    }
    Effect effect;
    for (const SimFault& fault : faults_) {
        const int target = int(fault.target);
        // The test is equality, and arrivals only grow, so each fault strikes on its k-th matching
        // arrival and on no other.
        if (counted[target] && arrivals_[target] == fault.k)
            strike(fault, atUs, &effect);
    }
    // The request still reaches the sensor and takes effect; only its answer is lost until atUs
    // reaches the window's end.
    if (atUs < silentUntilUs_)
        effect.answered = false;
    return effect;
}

void SimFaultPlan::strike(const SimFault& fault, qint64 atUs, Effect* effect)
{
    report_->notice(QStringLiteral("fault %1 strikes").arg(fault.text()));
    switch (fault.kind) {
    case SimFault::Kind::Late:
        // When several Late faults strike the same request, the longest delay wins; -1 means none.
        effect->lateMs = std::max(effect->lateMs, fault.ms);
        break;
    case SimFault::Kind::LoseAnswer:
        effect->answered = false;
        break;
    case SimFault::Kind::LoseRequest:
        effect->reachesSensor = false;
        effect->answered = false;
        break;
    case SimFault::Kind::GarbageBurst:
        effect->garbageBurst = true;
        break;
    case SimFault::Kind::Silent:
        effect->answered = false;
        // Window end in microseconds. For example, ms 500 at atUs 2,000,000 silences answers until
        // 2,500,000. An overlapping window can only extend it.
        silentUntilUs_ = std::max(silentUntilUs_, atUs + fault.ms * kMicrosPerMilli);
        break;
    }
}
