#pragma once

#include "UpdateResult.h"

#include <QCoreApplication>
#include <QString>

// What the window tells the operator about a firmware update: the name of a stage, what stopping
// in it does to the sensor, and the line that states how a run ended.
class UpdateOutcomeText {
    Q_DECLARE_TR_FUNCTIONS(UpdateOutcomeText)
public:
    struct Line {
        QString text;
        bool succeeded;
    };

    static QString stageName(UpdateStage stage);
    // The sensor's state when a run stops in `stage` before its end.
    static QString riskOfStopping(UpdateStage stage);
    static Line outcome(const UpdateResult& result);

private:
    static QString consequence(UpdateStage stage);
    static QString reason(const UpdateResult& result);
};
