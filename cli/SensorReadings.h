#pragma once

#include "OrvelCodec.h"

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

    // Keeps the value that a decoded answer carries, whichever setting it answers.
    void take(const OrvelCodec::Decoded& answer);
};
