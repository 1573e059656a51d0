#pragma once

#include <QString>

class QLabel;

// A label whose value may no longer hold: greyed, with a short mark after its text and a tooltip
// that says why, until a new value comes.
class LabelMark {
public:
    LabelMark(QLabel* label, QString suffix, QString toolTip);

    void mark();
    // A text the label got meanwhile stays; the marked one goes back to what it was.
    void clear();
    bool isMarked() const { return marked_; }

private:
    QLabel* label_;
    QString suffix_;
    QString toolTip_;
    QString unmarkedText_;
    bool marked_ = false;
};
