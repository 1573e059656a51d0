#pragma once

#include <QString>

#include <optional>

// The values that the sensor's answers carried in one run, each absent until its answer came.
struct SensorReadings {
    std::optional<QString> firmware;
    std::optional<bool> measEn;
    std::optional<int> minDistCm;
    std::optional<bool> diagnosticOk;
    std::optional<int> txMode;
    std::optional<int> sensitivity;
};
