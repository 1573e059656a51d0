#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// How the update of one sensor of several ended, for its row of the summary and its JSON object.
struct FlashOutcome {
    QString port;
    int address = 0;
    // As the sensor answered before it was flashed; absent when it did not.
    std::optional<QString> firmwareBefore;
    bool updated = false;
    // "updated", or why not, with the stage reached.
    QString text;
    // -1: it never began.
    qint64 durationMs = -1;
    // Programming blocks sent again, all blocks together.
    int restarts = 0;
    // The fields of `orvelctl update --json` for this sensor, and its port and address.
    QJsonObject json;
};
