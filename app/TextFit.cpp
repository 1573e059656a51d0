/*
 * Keeps texts from being cut off. widenCaps() raises the maximum width of each non-empty label,
 * push button or check box under a root to its size hint. fitDropDown() gives each combo-box item
 * its own text as a tooltip and widens the popup list to fit the widest item.
 */
#include "TextFit.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace {
bool showsText(const QWidget* widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return !label->text().isEmpty();
    if (const auto* button = qobject_cast<const QPushButton*>(widget))
        return !button->text().isEmpty();
    if (const auto* box = qobject_cast<const QCheckBox*>(widget))
        return !box->text().isEmpty();
    return false;
}
}

void TextFit::widenCaps(QWidget* root)
{
    for (QWidget* widget : root->findChildren<QWidget*>())
        widenCap(widget);
}

void TextFit::widenCap(QWidget* widget)
{
    if (!showsText(widget))
        return;
    const int needed = widget->sizeHint().width();
    // This only raises a cap; a widget whose cap already fits keeps it.
    if (widget->maximumWidth() < needed)
        widget->setMaximumWidth(needed);
}

void TextFit::fitDropDown(QComboBox* box)
{
    QAbstractItemView* view = box->view();
    for (int i = 0; i < box->count(); ++i)
        box->setItemData(i, box->itemText(i), Qt::ToolTipRole);
    // The widest item with its margins, the list's frame, and a scroll bar that a long list shows.
    const int frame = 2 * view->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, view);
    const int scrollBar = view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
    view->setMinimumWidth(view->sizeHintForColumn(0) + frame + scrollBar);
}
