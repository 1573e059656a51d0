#pragma once

#include "UpdateResult.h"

#include <QCoreApplication>

class QWidget;

// Closing the window in the middle of a firmware update leaves the sensor without working
// firmware: the operator is asked first, with the stage reached and what stopping there does.
class UpdateExitGuard {
    Q_DECLARE_TR_FUNCTIONS(UpdateExitGuard)
public:
    void setRunning(bool running);
    void setStage(UpdateStage stage) { stage_ = stage; }
    bool isRunning() const { return running_; }

    // True when the window may close: no update runs, or the operator chose to stop it. Staying
    // is the default answer.
    bool confirmClose(QWidget* parent) const;

private:
    bool running_ = false;
    UpdateStage stage_ = UpdateStage::CheckingFile;
};
