#pragma once

#include <QString>
#include <QVector>

// Where a packet goes in a table of the packet viewer: the first row below the headings that shows
// its kind (identifier and DLC) or is free, a free row being one whose identifier reads as 0.
class PacketRowSearch {
public:
    // The identifier (hexadecimal) and DLC (decimal) cell texts of one table row.
    struct ShownKind {
        QString id;
        QString dlc;
    };
    // The same, read as numbers.
    struct Kind {
        int id = 0;
        int dlc = 0;
    };

    // Row 0 holds the headings and is never chosen. Returns the row, or -1 when the table must grow.
    static int find(const QVector<ShownKind>& rows, int id, int dlc);
    static int find(const QVector<Kind>& rows, int id, int dlc);

    static Kind read(const ShownKind& shown);
    // A cell as a number; empty or unreadable text reads as 0.
    static int readNumber(const QString& text, int base);
};
