#include "packs_viewer.h"
#include "ui_packs_viewer.h"

#include "PacketRowSearch.h"

#include <QHeaderView>
#include <QTableWidget>

namespace {
constexpr int kColumnCount = 5;
constexpr int kColumnWidths[kColumnCount] = { 50, 50, 180, 50, 295 };
constexpr int kRowHeight = 20;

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
    enterPacket(ui->tableWidget_PacksRx, rxRows, id, dlc, data, s_comment);
}

void packs_viewer::on_checkPacksTx(int id, int dlc, QByteArray data, QString s_comment)
{
    enterPacket(ui->tableWidget_PacksTx, txRows, id, dlc, data, s_comment);
}

void packs_viewer::enterPacket(
    QTableWidget* table, QVector<PacketRow>& rows, int id, int dlc, const QByteArray& data, const QString& comment)
{
    QVector<PacketRowSearch::ShownKind> shown;
    shown.reserve(rows.size());
    for (const PacketRow& row : qAsConst(rows))
        shown.append({ row.id->text(), row.dlc->text() });
    int index = PacketRowSearch::find(shown, id, dlc);
    if (index < 0) {
        index = rows.size();
        table->setRowCount(index + 1);
        rows << addRowCells(table, index);
    }

    const PacketRow& row = rows.at(index);
    row.id->setText(idText(id));
    row.dlc->setText(QString::number(dlc));
    row.data->setText(dataText(data, dlc));
    row.count->setText(QString::number(PacketRowSearch::readNumber(row.count->text(), 10) + 1));
    row.comment->setText(comment);
}

void packs_viewer::on_clearTables()
{
    clearPacketRows(rxRows);
    clearPacketRows(txRows);
}

void packs_viewer::clearPacketRows(const QVector<PacketRow>& rows)
{
    for (int index = 1; index < rows.size(); ++index) {
        const PacketRow& row = rows.at(index);
        for (QTableWidgetItem* cell : { row.id, row.dlc, row.data, row.count, row.comment })
            cell->setText(QString());
    }
}
