#pragma once

#include "OrvelCodec.h"

#include <QVector>

// Gathers the targets of one measurement: a "Target Status" announces how many "Target Info"
// frames follow, and the measurement is complete with the last of them.
class MeasurementCollector {
public:
    static constexpr int kMaxTargets = 256;

    MeasurementCollector() { targets_.reserve(kMaxTargets); }

    void start(int expected)
    {
        expected_ = expected;
        targets_.resize(0);
    }
    // True when this target completes the announced count. Targets beyond it are kept without a
    // second completion; beyond the store (no status for a long time) they are ignored.
    bool add(const OrvelCodec::TargetReport& target)
    {
        if (targets_.size() >= kMaxTargets)
            return false;
        targets_.append(target);
        return targets_.size() == expected_;
    }
    const QVector<OrvelCodec::TargetReport>& targets() const { return targets_; }

private:
    QVector<OrvelCodec::TargetReport> targets_;
    int expected_ = 0;
};
