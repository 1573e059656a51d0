/*
 * Simulates a seeded, repeatable scene. On its first call, measure creates three objects. Each
 * call then advances the objects by the time elapsed, takes noisy echoes of them and of the
 * ground, and only then filters by the settings. All randomness comes from one mt19937, so the
 * results depend on the seed and the call times, never on the settings.
 */
#include "SimScene.h"

#include <QtMath>

#include <algorithm>
#include <iterator>

namespace {
constexpr double kClimbPeriodS = 120.0;
constexpr double kSpawnPerSecond = 0.5;
constexpr int kInitialObjects = 3;
constexpr int kMaxId = 255;
constexpr double kMaxObjectSpeedMps = 40.0;

double clampSnr(double snr)
{
    return std::clamp(snr, 1.0, 255.0);
}
}

SimScene::SimScene(quint32 seed)
    : random_(seed)
{
}

SimMeasurement SimScene::measure(double timeS, const SimSettings& settings)
{
    // The clock starts at the first call's time, so the first objects see no elapsed time.
    if (!populated_) {
        populated_ = true;
        timeS_ = timeS;
        for (int k = 0; k < kInitialObjects; ++k)
            spawn();
    }
    // An earlier time counts as no time elapsed; the scene's clock never goes back.
    advance(std::max(0.0, timeS - timeS_));
    timeS_ = std::max(timeS_, timeS);

    // Everything is measured before the settings filter it, so that settings never change the scene.
    QVector<SimTarget> echoes;
    for (const Object& object : objects_) {
        const double rangeM = object.rangeM + noise(0.02);
        // SNR falls by 50 per decade of range: 10 m gives 150 and 100 m gives 100, before noise
        // and the clamp to 1..255.
        const double snr = clampSnr(200.0 - 50.0 * std::log10(rangeM) + noise(3.0));
        echoes.append({ object.id, rangeM, object.speedMps + noise(0.05), snr });
    }
    const SimTarget height = ground(timeS_);

    SimMeasurement measurement;
    // Returns only after all the noise was drawn, so switching txMode does not shift the random
    // sequence.
    if (settings.txMode == 0)
        return measurement; // nothing radiated, nothing seen
    // The threshold is compared with the range in centimetres: 500 hides everything nearer than 5
    // m, the ground included.
    const auto visible = [&settings](const SimTarget& echo) { return echo.rangeM * 100.0 >= settings.threshold; };
    std::copy_if(echoes.cbegin(), echoes.cend(), std::back_inserter(measurement.targets), visible);
    std::sort(measurement.targets.begin(), measurement.targets.end(),
        [](const SimTarget& a, const SimTarget& b) { return a.rangeM < b.rangeM; });
    // selected stays all zero when the ground falls under the threshold.
    if (visible(height))
        measurement.selected = height;
    return measurement;
}

void SimScene::advance(double dt)
{
    for (Object& object : objects_) {
        // A random walk whose step deviation grows with the square root of dt, so the spread does
        // not depend on how time is split into steps; speed stays within ±40 m/s.
        object.speedMps
            = std::clamp(object.speedMps + noise(0.2 * std::sqrt(dt)), -kMaxObjectSpeedMps, kMaxObjectSpeedMps);
        object.rangeM += object.speedMps * dt;
        object.lifeS -= dt;
    }
    objects_.erase(std::remove_if(objects_.begin(), objects_.end(),
                       [](const Object& object) {
                           // An object vanishes when its life runs out or it leaves 1..80 m.
                           return object.lifeS <= 0 || object.rangeM < kMinObjectRangeM
                               || object.rangeM > kMaxObjectRangeM;
                       }),
        objects_.end());
    // The chance of one arrival in dt at 0.5 per second: for dt 0.1 s, 1 − e^(−0.05) ≈ 0.049. At
    // most one object spawns per call.
    if (objects_.size() < kMaxObjects && uniform(0, 1) < 1.0 - std::exp(-kSpawnPerSecond * dt))
        spawn();
}

void SimScene::spawn()
{
    // About a third of the objects stand still, the others pass at up to 12 m/s either way.
    const bool still = uniform(0, 1) < 0.3;
    const double speed = still ? uniform(-0.2, 0.2) : uniform(1.0, 12.0) * (uniform(0, 1) < 0.5 ? -1 : 1);
    // Starts at 2..70 m and lives 3..20 s.
    objects_.append({ freeId(), uniform(2.0, 70.0), speed, uniform(3.0, 20.0) });
}

int SimScene::freeId()
{
    const auto inUse = [this](int id) {
        return std::any_of(objects_.cbegin(), objects_.cend(), [id](const Object& object) { return object.id == id; });
    };
    do
        lastId_ = lastId_ % kMaxId + 1; // 1..255; 0 is the ground
    while (inUse(lastId_));
    return lastId_;
}

SimTarget SimScene::ground(double timeS)
{
    // Starts at the top, descends to the lowest point and climbs again.
    const double middle = (kMaxHeightM + kMinHeightM) / 2;
    const double swing = (kMaxHeightM - kMinHeightM) / 2;
    // cos is 1 at time 0, so the height starts at 50 m and is lowest at 60 s.
    const double phase = 2 * M_PI * timeS / kClimbPeriodS;
    const double height = std::clamp(middle + swing * std::cos(phase) + noise(0.01), kMinHeightM, kMaxHeightM);
    // The derivative of the height: positive while climbing, peaking at 24.75·2π/120 ≈ 1.3 m/s.
    const double speed = -swing * 2 * M_PI / kClimbPeriodS * std::sin(phase) + noise(0.05);
    // SNR runs from about 228.7 at 0.5 m down to 100 at 50 m, before noise.
    return { kGroundId, height, speed, clampSnr(230.0 - 2.6 * height + noise(2.0)) };
}

double SimScene::noise(double sigma)
{
    return std::normal_distribution<double>(0.0, sigma)(random_);
}

double SimScene::uniform(double low, double high)
{
    return std::uniform_real_distribution<double>(low, high)(random_);
}
