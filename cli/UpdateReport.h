#pragma once

#include "UpdateResult.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// A firmware update as orvelctl reports it: the stage the run is in, by the names orvelctl prints,
// the progress within that stage, and what the run comes to.
class UpdateReport {
public:
    // The exit code, the reason for a failure (empty on success) and the JSON fields of the run.
    struct Verdict {
        int exitCode = 0;
        QString error;
        QJsonObject json;
    };

    void enterStage(UpdateStage stage);
    void setProgress(int percent) { progress_ = percent; }

    // "starting" until the first stage is entered.
    QString stageName() const;
    // `result` is absent when the protocol core stopped responding before the run ended.
    Verdict verdict(const std::optional<UpdateResult>& result) const;

private:
    // Erasing and programming count their way to 100%.
    bool counting() const;

    std::optional<UpdateStage> stage_;
    int progress_ = 0;
};
