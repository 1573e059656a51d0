#pragma once

#include "OrvelCodec.h"

#include <QMetaType>
#include <QVector>

#include <optional>

// What a scan of the bus found.
struct ScanResult {
    enum class Outcome {
        Completed,
        Aborted, // stopped after the request in flight; `sensors` holds those found so far
        LinkLost,
    };

    struct Sensor {
        int address = 0;
        OrvelCodec::RevisionAnswer revision;
        // Absent when the diagnostic read went unanswered.
        std::optional<bool> diagnosticOk;
        // The revision came after the scan's answer time, while another address was being asked.
        bool late = false;
    };

    Outcome outcome = Outcome::Completed;
    QVector<Sensor> sensors; // by address
};

Q_DECLARE_METATYPE(ScanResult)
