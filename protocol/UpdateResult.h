#pragma once

#include <QMetaType>
#include <QString>
#include <QVector>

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
        BlockAmbiguous, // a block still needed resends after its last restart
        ImageRefused, // the updater answered the firmware flag with a refusal
    };

    // A programming block that was sent again from its header because a request of it needed a resend.
    struct BlockRestarts {
        quint32 offset = 0;
        int count = 0;
    };

    Outcome outcome = Outcome::Failed;
    UpdateStage stage = UpdateStage::CheckingFile;
    Failure failure = Failure::None;
    // The reason as the log gives it; empty on success.
    QString reason;
    // In the order the blocks were programmed; only blocks that were restarted.
    QVector<BlockRestarts> restarts;

    bool succeeded() const { return outcome == Outcome::Succeeded; }
    // Nothing was sent to the sensor: the image itself was refused or could not be read.
    bool imageRejected() const { return outcome == Outcome::Failed && stage == UpdateStage::CheckingFile; }
};

Q_DECLARE_METATYPE(UpdateStage)
Q_DECLARE_METATYPE(UpdateResult)
