/*
 * Holds whether an update runs and the stage it has reached, and asks the operator in a modal
 * warning before the window closes during a run. setRunning(true) resets the stage to the first,
 * so a new run never shows the last run's stage.
 */
#include "UpdateExitGuard.h"

#include "UpdateOutcomeText.h"

#include <QMessageBox>
#include <QPushButton>

void UpdateExitGuard::setRunning(bool running)
{
    running_ = running;
    if (running)
        stage_ = UpdateStage::CheckingFile;
}

bool UpdateExitGuard::confirmClose(QWidget* parent) const
{
    if (!running_)
        return true;
    QMessageBox box(QMessageBox::Warning, tr("Идёт обновление ПО"),
        tr("Идёт обновление ПО датчика, этап «%1».").arg(UpdateOutcomeText::stageName(stage_)), QMessageBox::NoButton,
        parent);
    box.setInformativeText(UpdateOutcomeText::riskOfStopping(stage_) + QLatin1Char('\n')
        + tr("Прервать обновление после текущего запроса и закрыть окно?"));
    QPushButton* stay = box.addButton(tr("Остаться"), QMessageBox::RejectRole);
    stay->setObjectName(QStringLiteral("stayButton"));
    QPushButton* close = box.addButton(tr("Прервать и закрыть"), QMessageBox::DestructiveRole);
    close->setObjectName(QStringLiteral("closeButton"));
    box.setDefaultButton(stay);
    box.setEscapeButton(stay);
    // Escape selects the stay button, so only a click on the destructive button returns true.
    box.exec();
    return box.clickedButton() == close;
}
