#pragma once

#include "PacketRowSearch.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// The cell texts of one table of the packet viewer, with packets entered one after another as the
// table itself would take them, so that the table is written once for all of them.
class PacketTableTexts {
public:
    // One row of the table, its cells in column order.
    struct Row {
        QString id;
        QString dlc;
        QString data;
        QString count;
        QString comment;
    };

    // `rows` from the headings on.
    explicit PacketTableTexts(const QVector<Row>& rows);

    // Into the first row below the headings that shows the packet's kind or is free; a table with
    // neither grows by a row.
    void enter(int id, int dlc, const QByteArray& data, const QString& comment);

    const QVector<Row>& rows() const { return rows_; }

private:
    QVector<Row> rows_;
    QVector<PacketRowSearch::ShownKind> kinds_; // of rows_, for the search
};
