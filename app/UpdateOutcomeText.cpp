/*
 * Maps update stages and results to the operator's texts: a stage's name, the risk of stopping
 * there, and the closing line of a run, which combines the stage name, the failure's reason and
 * that stage's consequence. riskOfStopping and consequence give their shared text after the switch
 * for the stages from the erase on.
 */
#include "UpdateOutcomeText.h"

QString UpdateOutcomeText::stageName(UpdateStage stage)
{
    switch (stage) {
    case UpdateStage::CheckingFile:
        return tr("проверка файла");
    case UpdateStage::Unlocking:
        return tr("перевод датчика в режим программирования");
    case UpdateStage::Erasing:
        return tr("стирание текущего ПО");
    case UpdateStage::Programming:
        return tr("программирование");
    case UpdateStage::Finalising:
        return tr("запись флага прошивки");
    }
    // Reached only for a value outside the enumeration, since every listed stage returns above.
    return QString();
}

QString UpdateOutcomeText::riskOfStopping(UpdateStage stage)
{
    switch (stage) {
    case UpdateStage::CheckingFile:
    case UpdateStage::Unlocking:
        return tr("Датчик может остаться в режиме программирования и не измерять, пока его не прошьют заново.");
    case UpdateStage::Erasing:
    case UpdateStage::Programming:
    case UpdateStage::Finalising:
        break;
    }
    return tr("Датчик останется без рабочего ПО, пока его не прошьют заново.");
}

// Nothing reaches the sensor while the file is checked; from the erase on its old firmware is gone.
QString UpdateOutcomeText::consequence(UpdateStage stage)
{
    switch (stage) {
    case UpdateStage::CheckingFile:
        return tr("ПО датчика не изменено");
    case UpdateStage::Unlocking:
        return tr("Старое ПО не стёрто, но датчик может оставаться в режиме программирования");
    case UpdateStage::Erasing:
    case UpdateStage::Programming:
    case UpdateStage::Finalising:
        break;
    }
    return tr("Датчик остался без рабочего ПО до повторной прошивки");
}

QString UpdateOutcomeText::reason(const UpdateResult& result)
{
    switch (result.failure) {
    case UpdateResult::Failure::FileMissing:
        return tr("Указанный файл не существует");
    case UpdateResult::Failure::LinkLost:
        // The step's own message says only that no answer came.
        return tr("Связь с портом потеряна");
    default:
        break;
    }
    // The log's wording, which may end in its own mark.
    QString text = result.reason;
    // Strips every trailing '!' or '.', so the line that embeds the reason before ". %3" ends the
    // sentence with exactly one full stop; "No answer!." becomes "No answer".
    while (text.endsWith(QLatin1Char('!')) || text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

UpdateOutcomeText::Line UpdateOutcomeText::outcome(const UpdateResult& result)
{
    // Success carries true and no stage. An abort has no reason, only the stage and its
    // consequence. A failure puts the reason between the stage and the consequence.
    switch (result.outcome) {
    case UpdateResult::Outcome::Succeeded:
        return { tr("Результат: ПО обновлено. Версию ПО прочитайте заново, когда датчик перезапустится"), true };
    case UpdateResult::Outcome::Aborted:
        return { tr("Результат: обновление прервано на этапе «%1». %2")
                     .arg(stageName(result.stage), consequence(result.stage)),
            false };
    case UpdateResult::Outcome::Failed:
        break;
    }
    return { tr("Результат: ошибка на этапе «%1»: %2. %3")
                 .arg(stageName(result.stage), reason(result), consequence(result.stage)),
        false };
}
