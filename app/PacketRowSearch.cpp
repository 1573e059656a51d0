#include "PacketRowSearch.h"

int PacketRowSearch::find(const QVector<ShownKind>& rows, int id, int dlc)
{
    for (int row = 1; row < rows.size(); ++row) {
        const int shownId = readNumber(rows.at(row).id, 16);
        if (shownId == 0 || (shownId == id && readNumber(rows.at(row).dlc, 10) == dlc))
            return row;
    }
    return -1;
}

int PacketRowSearch::readNumber(const QString& text, int base)
{
    bool ok = false;
    const int value = text.toInt(&ok, base);
    return ok ? value : 0;
}
