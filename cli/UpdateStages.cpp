/*
 * Follows an update through the protocol client's log lines. A step text that arrives on a new
 * line moves the stage forward, and a red line or the missing-file note records the failure. Each
 * text is compared with the client's own translation, so matching works in whichever language was
 * installed. After the first failure, every further line is ignored.
 */
#include "UpdateStages.h"

#include "SerialTopTavik.h"

namespace {
bool isFailureColour(const QColor& color)
{
    // rgb() treats alpha as opaque, so only the colour channels decide.
    return color.rgb() == QColor(255, 0, 0).rgb();
}

bool startsStage(const QString& s, UpdateStages::Stage* stage)
{
    struct Entry {
        const char* text;
        UpdateStages::Stage stage;
    };
    // Several step lines share one stage: the first line of a group moves into the stage, and the
    // later ones leave it unchanged.
    static const Entry kLines[] = {
        { "Обновление ПО", UpdateStages::Stage::CheckingFile },
        { "Проверка данных файла... ", UpdateStages::Stage::CheckingFile },
        { "Чтение версии ПО... ", UpdateStages::Stage::Unlocking },
        { "Запись ключа для программирования... ", UpdateStages::Stage::Unlocking },
        { "Перевод радара в режим программирования... ", UpdateStages::Stage::Unlocking },
        { "Проверка доступа и ID микросхемы FLASH... ", UpdateStages::Stage::Unlocking },
        { "Cтирание текущего ПО... ", UpdateStages::Stage::Erasing },
        { "Программирование... ", UpdateStages::Stage::Programming },
        { "Запись флага прошивки...", UpdateStages::Stage::Finalising },
    };
    for (const Entry& entry : kLines) {
        if (s == SerialTopTavik::tr(entry.text)) {
            *stage = entry.stage;
            return true;
        }
    }
    return false;
}
}

QString UpdateStages::abortText()
{
    return SerialTopTavik::tr("Обновление прервано");
}

void UpdateStages::feed(const QString& s, bool newLine, const QColor& color)
{
    if (failed())
        return; // the first failure is the reason; what follows is its consequence
    Stage next = stage_;
    // A step text written in red is taken as a failure, not as a stage.
    if (newLine && !isFailureColour(color) && startsStage(s, &next)) {
        // Stages only move forward: a resend repeats its step's line.
        if (next > stage_) {
            stage_ = next;
            progress_ = 0;
        }
        return;
    }
    // The prefix is the translated failure pattern up to its placeholder, so the reason is stored
    // without it in any language.
    const QString failurePrefix = SerialTopTavik::tr("ошибка! %1").section(QStringLiteral("%1"), 0, 0);
    if (isFailureColour(color)) {
        // A red line without that prefix is kept whole as the reason.
        failure_ = s.startsWith(failurePrefix) ? s.mid(failurePrefix.size()) : s;
        return;
    }
    // Reached only for text that is not red, so this note needs its own exact test.
    if (!newLine && s == SerialTopTavik::tr("Ошибка! Указанный файл не существует"))
        failure_ = s;
}

bool UpdateStages::interrupted() const
{
    // An abort is stored as a failure like any other; only its exact text tells it apart.
    return failure_ == abortText();
}

QString UpdateStages::name(Stage stage)
{
    switch (stage) {
    case Stage::NotStarted:
        return QStringLiteral("starting");
    case Stage::CheckingFile:
        return QStringLiteral("checking the image");
    case Stage::Unlocking:
        return QStringLiteral("unlocking the updater");
    case Stage::Erasing:
        return QStringLiteral("erasing");
    case Stage::Programming:
        return QStringLiteral("programming");
    case Stage::Finalising:
        return QStringLiteral("writing the firmware flag");
    }
    return QString();
}
