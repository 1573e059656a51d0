/*
 * Keeps two tables, one for received and one for sent packets. Row 0 of each holds the headings,
 * and the other rows are rewritten from PacketTableTexts each time packets are entered. Packets
 * arrive either at once through the slots or deferred through packetsUpdate; both paths queue them
 * in pendingRx or pendingTx and empty those queues through enterDeferredPackets. Each PacketRow
 * vector mirrors its table's items and grows with it.
 */
#include "packs_viewer.h"
#include "ui_packs_viewer.h"

#include "PacketTableTexts.h"

#include <QHeaderView>
#include <QTableWidget>

namespace {
constexpr int kColumnCount = 5;
constexpr int kColumnWidths[kColumnCount] = { 50, 50, 180, 50, 295 };
constexpr int kRowHeight = 20;
}

packs_viewer::packs_viewer(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::packs_viewer)
{
    ui->setupUi(this);
    setUpTable(ui->tableWidget_PacksRx, rxRows);
    setUpTable(ui->tableWidget_PacksTx, txRows);
}

packs_viewer::~packs_viewer()
{
    delete ui;
}

void packs_viewer::setUpTable(QTableWidget* table, QVector<PacketRow>& rows) const
{
    table->setColumnCount(kColumnCount);
    for (int column = 0; column < kColumnCount; ++column)
        table->setColumnWidth(column, kColumnWidths[column]);
    // rowCount rows, 16 by default, are made up front; row 0 becomes the headings and the others
    // start empty.
    table->setRowCount(rowCount);
    for (int row = 0; row < rowCount; ++row) {
        table->setRowHeight(row, kRowHeight);
        rows << addRowCells(table, row);
    }
    const PacketRow& headings = rows.first();
    headings.id->setText(QStringLiteral("ID"));
    headings.dlc->setText(QStringLiteral("DLC"));
    headings.data->setText(QStringLiteral("Data"));
    headings.count->setText(QStringLiteral("Count"));
    headings.comment->setText(QStringLiteral("Comment"));
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
}

packs_viewer::PacketRow packs_viewer::addRowCells(QTableWidget* table, int row)
{
    QTableWidgetItem* cells[kColumnCount];
    for (int column = 0; column < kColumnCount; ++column) {
        cells[column] = new QTableWidgetItem;
        table->setItem(row, column, cells[column]);
    }
    return { cells[0], cells[1], cells[2], cells[3], cells[4] };
}

void packs_viewer::on_checkPacksRx(int id, int dlc, QByteArray data, QString s_comment)
{
    // Immediate entry still goes through the queue, so deferred packets ahead of this one are
    // entered first and the order of arrival holds.
    pendingRx.append({ id, dlc, data, s_comment });
    enterDeferredPackets();
}

void packs_viewer::on_checkPacksTx(int id, int dlc, QByteArray data, QString s_comment)
{
    pendingTx.append({ id, dlc, data, s_comment });
    enterDeferredPackets();
}

void packs_viewer::deferPacketRx(int id, int dlc, const QByteArray& data, const QString& comment)
{
    pendingRx.append({ id, dlc, data, comment });
    // Only queued here; the tables change when packetsUpdate runs its callback,
    // enterDeferredPackets.
    packetsUpdate.request();
}

void packs_viewer::deferPacketTx(int id, int dlc, const QByteArray& data, const QString& comment)
{
    pendingTx.append({ id, dlc, data, comment });
    packetsUpdate.request();
}

void packs_viewer::enterDeferredPackets()
{
    enterPackets(ui->tableWidget_PacksRx, rxRows, pendingRx);
    enterPackets(ui->tableWidget_PacksTx, txRows, pendingTx);
}

// An unchanged text leaves its cell alone, and so costs no redraw.
void packs_viewer::enterPackets(QTableWidget* table, QVector<PacketRow>& rows, QVector<Packet>& packets)
{
    if (packets.isEmpty())
        return;
    // The cells' current texts, heading row included, are the state PacketTableTexts starts from,
    // so new packets merge into what is shown rather than replacing it.
    QVector<PacketTableTexts::Row> shown;
    shown.reserve(rows.size());
    for (const PacketRow& row : qAsConst(rows))
        shown.append({ row.id->text(), row.dlc->text(), row.data->text(), row.count->text(), row.comment->text() });
    PacketTableTexts texts(shown);
    for (const Packet& packet : qAsConst(packets))
        texts.enter(packet.id, packet.dlc, packet.data, packet.comment);
    // Emptied after entering, so no packet is entered twice.
    packets.clear();

    const QVector<PacketTableTexts::Row>& shownRows = texts.rows();
    for (int index = 0; index < shownRows.size(); ++index) {
        // When the texts have more rows than the table, the table grows by one row at a time; rows
        // are never removed here.
        if (index == rows.size()) {
            table->setRowCount(index + 1);
            rows << addRowCells(table, index);
        }
        const PacketRow& row = rows.at(index);
        const PacketTableTexts::Row& text = shownRows.at(index);
        row.id->setText(text.id);
        row.dlc->setText(text.dlc);
        row.data->setText(text.data);
        row.count->setText(text.count);
        row.comment->setText(text.comment);
    }
}

void packs_viewer::on_clearTables()
{
    // Packets that came before the clearing belong to what it clears.
    enterDeferredPackets();
    clearPacketRows(rxRows);
    clearPacketRows(txRows);
}

void packs_viewer::clearPacketRows(const QVector<PacketRow>& rows)
{
    // Starts at 1 to keep the heading row. The cell items stay in place, so later packets refill
    // the same rows.
    for (int index = 1; index < rows.size(); ++index) {
        const PacketRow& row = rows.at(index);
        for (QTableWidgetItem* cell : { row.id, row.dlc, row.data, row.count, row.comment })
            cell->setText(QString());
    }
}
