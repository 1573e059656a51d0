#pragma once

#include <QCoreApplication>
#include <QString>

class QWidget;

// What each button that shows only an image does, with its key where it has one.
class ButtonToolTips {
    Q_DECLARE_TR_FUNCTIONS(ButtonToolTips)
public:
    // Finds the buttons among the window's children by their names.
    static void apply(QWidget* window);
    // What a click does now.
    static QString connectButton(bool connected);
};
