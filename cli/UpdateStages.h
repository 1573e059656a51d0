#pragma once

#include <QColor>
#include <QString>

// Follows a firmware update through the protocol client's log: the stage that each step line
// announces, and the failure that a red mark or the missing-file note reports. The texts are the
// client's own, taken through its translation context.
class UpdateStages {
public:
    enum class Stage { NotStarted, CheckingFile, Unlocking, Erasing, Programming, Finalising };

    void feed(const QString& s, bool newLine, const QColor& color);
    void setProgress(int percent) { progress_ = percent; }

    Stage stage() const { return stage_; }
    int progress() const { return progress_; }
    bool failed() const { return !failure_.isEmpty(); }
    // The reason, as the client wrote it ("Нет ответа от устройства!", ...).
    QString failure() const { return failure_; }
    bool interrupted() const;
    // Once the client reports the run over: it went through every stage. An abort that took
    // effect only at the check after the acknowledged flag write came too late to stop anything.
    bool succeeded() const { return stage_ == Stage::Finalising && (!failed() || interrupted()); }
    // The run stopped on the image itself, before anything was sent to the sensor.
    bool imageRejected() const { return failed() && stage_ == Stage::CheckingFile; }

    static QString name(Stage stage);
    // The text that the client logs when an update is aborted on request.
    static QString abortText();

private:
    Stage stage_ = Stage::NotStarted;
    int progress_ = 0;
    QString failure_;
};
