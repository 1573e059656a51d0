#pragma once

#include <QObject>
#include <QString>

class QAction;
class QPoint;
class QTextEdit;

// The log pane as a keyboard and mouse reach it: Tab leaves it instead of typing into it, and its
// context menu can save the log to a file or clear it.
class LogPaneTools : public QObject {
    Q_OBJECT
public:
    explicit LogPaneTools(QTextEdit* log);

signals:
    void saveFailed(QString message);

private:
    // The edit's own menu, with saving and clearing after it.
    void showContextMenu(const QPoint& position);
    void askAndSave();
    bool saveTo(const QString& path, QString* error) const;

    QTextEdit* log_;
    QAction* save_;
    QAction* clear_;
};
