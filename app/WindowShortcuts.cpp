/*
 * Adds two window-level actions whose shortcuts click the connection panel's buttons, so a key
 * behaves exactly like a mouse click, including doing nothing while the button is disabled.
 */
#include "WindowShortcuts.h"

#include <QAbstractButton>
#include <QAction>
#include <QWidget>

void WindowShortcuts::install(QWidget* window, QAbstractButton* refresh, QAbstractButton* connect)
{
    auto* refreshAction = new QAction(window);
    refreshAction->setObjectName(QStringLiteral("actionRefreshPorts"));
    refreshAction->setShortcut(refreshPorts());
    QObject::connect(refreshAction, &QAction::triggered, refresh, &QAbstractButton::click);
    // The action belongs to the window, so its default window-wide shortcut context lets the keys
    // work wherever the focus is.
    window->addAction(refreshAction);

    auto* connectAction = new QAction(window);
    connectAction->setObjectName(QStringLiteral("actionToggleConnection"));
    // Enter on the keypad as well as Return.
    connectAction->setShortcuts({ toggleConnection(), QKeySequence(Qt::CTRL + Qt::Key_Enter) });
    QObject::connect(connectAction, &QAction::triggered, connect, &QAbstractButton::click);
    window->addAction(connectAction);
}
