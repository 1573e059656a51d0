#pragma once

#include "PacketRowSearch.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// The cell texts of one table of the packet viewer, with packets entered one after another as the
// table itself would take them, so that the table is written once for all of them. A row's texts
// are made once, from the last packet it took, however many it took.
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

    // Every row, those that took packets written anew.
    const QVector<Row>& rows();

private:
    // What a row took since its texts were made.
    struct Taken {
        bool packet = false;
        bool countRead = false; // from the row, when it first takes a packet
        int count = 0;
        int id = 0;
        int dlc = 0;
        QByteArray data;
        QString comment;
    };

    QVector<Row> rows_;
    // Of rows_, as the search reads them, and as they will read once written.
    QVector<PacketRowSearch::Kind> kinds_;
    QVector<Taken> taken_;
};
