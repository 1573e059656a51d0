/*
 * Collects packets for one packet-viewer table without writing the widget. enter() locates each
 * packet's row through PacketRowSearch against kinds_ and records the packet in taken_. rows()
 * then builds texts once for each row that took packets. kinds_ is updated when a packet is
 * entered to what the row will read back, so later packets of the same kind find that row before
 * any text exists.
 */
#include "PacketTableTexts.h"

namespace {
QString idText(int id)
{
    // For example, id 26 gives "01A"; an identifier wider than three digits keeps all its digits.
    return QString::number(id, 16).toUpper().rightJustified(3, QLatin1Char('0'));
}

// Only the bytes the packet has: a DLC larger than its data shows what there is.
QString dataText(const QByteArray& data, int dlc)
{
    const int count = qBound(0, dlc, data.size());
    QString text;
    text.reserve(3 * count);
    for (int i = 0; i < count; ++i)
        text
            += QString::number(quint8(data.at(i)), 16).toUpper().rightJustified(2, QLatin1Char('0')) + QLatin1Char(' ');
    return text;
}

// The identifier as its cell will read back: itself, but for a negative one, whose text is no number.
int shownId(int id)
{
    return id >= 0 ? id : PacketRowSearch::readNumber(idText(id), 16);
}
}

PacketTableTexts::PacketTableTexts(const QVector<Row>& rows)
    : rows_(rows)
    , taken_(rows.size())
{
    kinds_.reserve(rows_.size());
    for (const Row& row : rows_)
        kinds_.append(PacketRowSearch::read({ row.id, row.dlc }));
}

void PacketTableTexts::enter(int id, int dlc, const QByteArray& data, const QString& comment)
{
    int index = PacketRowSearch::find(kinds_, id, dlc);
    if (index < 0) {
        index = rows_.size();
        rows_.append(Row());
        kinds_.append(PacketRowSearch::Kind());
        taken_.append(Taken());
    }
    Taken& taken = taken_[index];
    // The row's shown count is read only once, so packets entered between rows() calls add to it:
    // a row showing 5 that takes two packets shows 7.
    if (!taken.countRead) {
        taken.count = PacketRowSearch::readNumber(rows_[index].count, 10);
        taken.countRead = true;
    }
    ++taken.count;
    taken.packet = true;
    taken.id = id;
    taken.dlc = dlc;
    taken.data = data;
    taken.comment = comment;
    kinds_[index] = { shownId(id), dlc };
}

const QVector<PacketTableTexts::Row>& PacketTableTexts::rows()
{
    for (int index = 0; index < rows_.size(); ++index) {
        Taken& taken = taken_[index];
        if (!taken.packet)
            continue;
        rows_[index] = { idText(taken.id), QString::number(taken.dlc), dataText(taken.data, taken.dlc),
            QString::number(taken.count), taken.comment };
        taken.packet = false;
    }
    return rows_;
}
