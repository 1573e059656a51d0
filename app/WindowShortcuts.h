#pragma once

#include <QKeySequence>

class QAbstractButton;
class QWidget;

// Keys for the connection panel's two buttons, which take no keyboard focus: they work wherever
// the focus is in the window.
class WindowShortcuts {
public:
    static QKeySequence refreshPorts() { return QKeySequence(Qt::Key_F5); }
    static QKeySequence toggleConnection() { return QKeySequence(Qt::CTRL + Qt::Key_Return); }
    // As the button's tooltip names it.
    static QString text(const QKeySequence& keys) { return keys.toString(QKeySequence::NativeText); }

    static void install(QWidget* window, QAbstractButton* refresh, QAbstractButton* connect);
};
