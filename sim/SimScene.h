#pragma once

#include "SimSettings.h"

#include <QVector>

#include <random>

// One echo as the sensor reports it. Speed is positive when the range grows.
struct SimTarget {
    int id = 0;
    double rangeM = 0;
    double speedMps = 0;
    double snr = 0;
};

struct SimMeasurement {
    QVector<SimTarget> targets; // nearest first
    SimTarget selected; // the ground: its range is the height; all zero when nothing is seen
};

// A scripted, repeatable scene: a platform that descends and climbs slowly between 0.5 m and 50 m,
// and up to 8 objects that appear, move and vanish, with stable identifiers while they live.
class SimScene {
public:
    static constexpr int kMaxObjects = 8;
    static constexpr double kMinHeightM = 0.5;
    static constexpr double kMaxHeightM = 50.0;
    static constexpr double kMinObjectRangeM = 1.0;
    static constexpr double kMaxObjectRangeM = 80.0;
    static constexpr int kGroundId = 0;

    explicit SimScene(quint32 seed);

    // Moves the scene on to timeS (seconds, non-decreasing between calls) and measures it.
    SimMeasurement measure(double timeS, const SimSettings& settings);

private:
    struct Object {
        int id;
        double rangeM;
        double speedMps;
        double lifeS;
    };

    void advance(double dt);
    void spawn();
    int freeId();
    SimTarget ground(double timeS);
    double noise(double sigma);
    double uniform(double low, double high);

    std::mt19937 random_;
    QVector<Object> objects_;
    double timeS_ = 0;
    bool populated_ = false;
    int lastId_ = kGroundId;
};
