/*
 * Keeps the telemetry table's object-row texts in step with successive object lists without
 * touching the widget. follow() asks TrackerRowAssigner which row each object of a list fills,
 * then rewrites those texts in rows_ in place. Calling rows() after several follow() calls gives
 * what the table would show after all of them.
 */
#include "ObjectRowTexts.h"

#include "TrackerRowAssigner.h"

#include <QStringList>

ObjectRowTexts::ObjectRowTexts(QVector<Row> rows)
    : rows_(std::move(rows))
{
}

void ObjectRowTexts::follow(const ObjectList& list)
{
    QStringList shownIds;
    shownIds.reserve(rows_.size());
    for (const Row& row : qAsConst(rows_))
        shownIds << row.id;

    const QVector<TrackerRowAssigner::RowFill> fills = TrackerRowAssigner::assign(shownIds, list.id);
    for (int index = 0; index < fills.size(); ++index) {
        Row& row = rows_[index];
        const int object = fills.at(index).object;
        switch (fills.at(index).fill) {
        case TrackerRowAssigner::Fill::Take:
            // Take makes a fresh row for an object new to the table, its identifier included.
            row = targetRow(list.id.at(object), list.r.at(object), list.v.at(object), list.snr.at(object));
            break;
        case TrackerRowAssigner::Fill::Refresh:
            // Refresh leaves the identifier text as it is and rewrites only r, v and snr.
            writeValues(row, list.r.at(object), list.v.at(object), list.snr.at(object));
            break;
        case TrackerRowAssigner::Fill::Blank:
            row = Row();
            break;
        }
    }
}

ObjectRowTexts::Row ObjectRowTexts::targetRow(int id, float r, float v, float snr)
{
    Row row { QString::number(id), {}, {}, {} };
    writeValues(row, r, v, snr);
    return row;
}

void ObjectRowTexts::writeValues(Row& row, float r, float v, float snr)
{
    // For example, r 12.5 reads "12.50" and v 3 reads "3.0".
    row.r = QString::number(r, 'f', 2);
    row.v = QString::number(v, 'f', 1);
    row.snr = QString::number(snr, 'f', 1);
}
