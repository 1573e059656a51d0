/*
 * Greys a label and appends a suffix and a tooltip while its value may be outdated, keeping the
 * old text to restore later. mark and clear each do nothing when the label is already in that
 * state.
 */
#include "LabelMark.h"

#include <QLabel>

LabelMark::LabelMark(QLabel* label, QString suffix, QString toolTip)
    : label_(label)
    , suffix_(std::move(suffix))
    , toolTip_(std::move(toolTip))
{
}

void LabelMark::mark()
{
    if (marked_)
        return;
    marked_ = true;
    unmarkedText_ = label_->text();
    label_->setText(unmarkedText_ + suffix_);
    QPalette greyed = label_->palette();
    greyed.setColor(QPalette::WindowText, greyed.color(QPalette::Disabled, QPalette::WindowText));
    label_->setPalette(greyed);
    label_->setToolTip(toolTip_);
}

void LabelMark::clear()
{
    if (!marked_)
        return;
    marked_ = false;
    if (label_->text() == unmarkedText_ + suffix_)
        label_->setText(unmarkedText_);
    // A default palette returns the label to its inherited colours.
    label_->setPalette(QPalette());
    label_->setToolTip(QString());
}
