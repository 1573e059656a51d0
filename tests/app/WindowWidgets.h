#pragma once

#include <QString>
#include <QTextEdit>
#include <QWidget>

// A widget of the window by its object name. A missing one ends the run: every check after it would
// only report a null pointer.
template <typename T> T* widget(QWidget& window, const QString& name)
{
    T* found = window.findChild<T*>(name);
    if (!found)
        qFatal("no widget %s", qPrintable(name));
    return found;
}

inline QTextEdit* logPane(QWidget& window)
{
    return widget<QTextEdit>(window, QStringLiteral("textEdit_log"));
}
