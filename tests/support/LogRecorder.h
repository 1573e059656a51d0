#pragma once

#include <QColor>
#include <QObject>
#include <QStringList>

class SerialTopTavik;

// Rebuilds the log pane's lines from appendLog. Marks are rendered by colour so a test can read
// a whole line at once: green text as "[text]", red text as "{text}", white text as it is.
class LogRecorder : public QObject {
    Q_OBJECT
public:
    explicit LogRecorder(SerialTopTavik* client);

    QStringList lines() const { return lines_; }
    QString last() const { return lines_.isEmpty() ? QString() : lines_.last(); }
    void clear() { lines_.clear(); }
    // Waits until a line equal to `line` has been recorded.
    bool waitForLine(const QString& line, int timeoutMs = 10000);
    // Waits until `count` lines have been recorded.
    bool waitForCount(int count, int timeoutMs = 10000);

    static QString render(const QString& text, const QColor& color);

public slots:
    void append(QString s, bool newLine, QColor color);

private:
    QStringList lines_;
};
