/*
 * Finds a packet's row by reading each row's identifier cell as hexadecimal and its DLC cell as
 * decimal, then scanning from row 1. The first row that is free (identifier 0) or matches both
 * values wins, so a free row above a matching row is taken first.
 */
#include "PacketRowSearch.h"

int PacketRowSearch::find(const QVector<ShownKind>& rows, int id, int dlc)
{
    QVector<Kind> kinds;
    kinds.reserve(rows.size());
    for (const ShownKind& row : rows)
        kinds.append(read(row));
    return find(kinds, id, dlc);
}

int PacketRowSearch::find(const QVector<Kind>& rows, int id, int dlc)
{
    for (int row = 1; row < rows.size(); ++row) {
        const Kind& shown = rows.at(row);
        if (shown.id == 0 || (shown.id == id && shown.dlc == dlc))
            return row;
    }
    return -1;
}

PacketRowSearch::Kind PacketRowSearch::read(const ShownKind& shown)
{
    return { readNumber(shown.id, 16), readNumber(shown.dlc, 10) };
}

int PacketRowSearch::readNumber(const QString& text, int base)
{
    bool ok = false;
    const int value = text.toInt(&ok, base);
    return ok ? value : 0;
}
