#include "PacketTableTexts.h"

namespace {
QString idText(int id)
{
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
}

PacketTableTexts::PacketTableTexts(const QVector<Row>& rows)
    : rows_(rows)
{
    kinds_.reserve(rows_.size());
    for (const Row& row : rows_)
        kinds_.append({ row.id, row.dlc });
}

void PacketTableTexts::enter(int id, int dlc, const QByteArray& data, const QString& comment)
{
    int index = PacketRowSearch::find(kinds_, id, dlc);
    if (index < 0) {
        index = rows_.size();
        rows_.append(Row());
        kinds_.append(PacketRowSearch::ShownKind());
    }
    Row& row = rows_[index];
    row = { idText(id), QString::number(dlc), dataText(data, dlc),
        QString::number(PacketRowSearch::readNumber(row.count, 10) + 1), comment };
    kinds_[index] = { row.id, row.dlc };
}
