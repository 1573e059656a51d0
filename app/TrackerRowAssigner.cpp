/*
 * Turns the table's shown identifier texts and a new object list into one fill per row, in two
 * passes: objects whose identifier is already shown claim their rows, then the remaining objects
 * fill the rows nothing refreshed.
 */
#include "TrackerRowAssigner.h"

QVector<TrackerRowAssigner::RowFill> TrackerRowAssigner::assign(
    const QStringList& shownIds, const QVector<int>& objectIds)
{
    QVector<int> shown;
    shown.reserve(shownIds.size());
    for (const QString& text : shownIds)
        shown << shownId(text);

    QVector<RowFill> fills(shownIds.size(), RowFill { Fill::Blank, -1 });
    QVector<bool> refreshed(shownIds.size(), false);
    QVector<int> pending;
    for (int object = 0; object < objectIds.size(); ++object) {
        const int row = shown.indexOf(objectIds.at(object));
        if (row < 0) {
            pending << object;
            continue;
        }
        fills[row] = { Fill::Refresh, object };
        refreshed[row] = true;
    }

    // For example, with rows showing 7, 3 and blank and with objects 3 and 9, row 1 refreshes
    // object 0, row 0 takes object 1 and row 2 stays Blank; objects beyond the free rows get no
    // row.
    int next = 0;
    for (int row = 0; row < fills.size() && next < pending.size(); ++row) {
        if (!refreshed.at(row))
            fills[row] = { Fill::Take, pending.at(next++) };
    }
    return fills;
}

int TrackerRowAssigner::shownId(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}
