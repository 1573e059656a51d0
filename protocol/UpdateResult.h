#pragma once

#include <QMetaType>
#include <QString>

// The stages of a firmware update, in the order they run.
enum class UpdateStage {
    CheckingFile,
    Unlocking, // revision, key, programming mode, flash check
    Erasing,
    Programming,
    Finalising, // the firmware flag
};

// How a firmware update ended.
struct UpdateResult {
    enum class Outcome { Succeeded, Failed, Aborted };
    enum class Failure {
        None,
        FileMissing,
        FileUnreadable,
        ImageInvalid,
        NoAnswer,
        LinkLost,
        FlashNotReady,
        EraseTimeout,
        FileReadError,
        FileChanged,
    };

    Outcome outcome = Outcome::Failed;
    UpdateStage stage = UpdateStage::CheckingFile;
    Failure failure = Failure::None;
    // The reason as the log gives it; empty on success.
    QString reason;

    bool succeeded() const { return outcome == Outcome::Succeeded; }
    // Nothing was sent to the sensor: the image itself was refused or could not be read.
    bool imageRejected() const { return outcome == Outcome::Failed && stage == UpdateStage::CheckingFile; }
};

Q_DECLARE_METATYPE(UpdateStage)
Q_DECLARE_METATYPE(UpdateResult)
