/*
 * Gives the window's image-only buttons tooltips, finding each one by its object name, and builds
 * the connect button's tooltip for its current state. The texts go through tr, and the two that
 * name a key take it from WindowShortcuts.
 */
#include "ButtonToolTips.h"

#include "WindowShortcuts.h"

#include <QAbstractButton>
#include <QWidget>

void ButtonToolTips::apply(QWidget* window)
{
    const QPair<const char*, QString> tips[] = {
        { "pushButton_com_scan",
            tr("Обновить список портов (%1)").arg(WindowShortcuts::text(WindowShortcuts::refreshPorts())) },
        { "toolButton_connect", connectButton(false) },
        { "pushButton_ListPack", tr("Список принятых и отправленных пакетов CAN") },
        { "pushButton_GetFmwrRevision", tr("Прочитать версию ПО") },
        { "pushButton_SetMeasEn", tr("Записать в датчик: измерение вкл./выкл.") },
        { "pushButton_GetMeasEn", tr("Прочитать из датчика: измерение вкл./выкл.") },
        { "pushButton_SetMinDist", tr("Записать в датчик: минимальное расстояние") },
        { "pushButton_GetMinDist", tr("Прочитать из датчика: минимальное расстояние") },
        { "pushButton_SetSensorId", tr("Записать в датчик новый Sensor ID") },
        { "pushButton_Diagnostics", tr("Прочитать результат самодиагностики") },
        { "pushButton_SetTxMode", tr("Записать в датчик: режим излучения") },
        { "pushButton_GetTxMode", tr("Прочитать из датчика: режим излучения") },
        { "pushButton_SetSensitivity", tr("Записать в датчик: чувствительность") },
        { "pushButton_GetSensitivity", tr("Прочитать из датчика: чувствительность") },
    };
    // A name with no matching button in the window is skipped, so the table may list buttons that
    // a form lacks.
    for (const auto& tip : tips)
        if (auto* button = window->findChild<QAbstractButton*>(QLatin1String(tip.first)))
            button->setToolTip(tip.second);
}

QString ButtonToolTips::connectButton(bool connected)
{
    const QString keys = WindowShortcuts::text(WindowShortcuts::toggleConnection());
    // The text says what a click would do now: offer to disconnect while connected, otherwise
    // offer to connect, with the same toggle shortcut in both cases.
    return connected ? tr("Отключиться от порта (%1)").arg(keys) : tr("Подключиться к порту (%1)").arg(keys);
}
