#pragma once

#include <QByteArray>
#include <QDialog>
#include <QString>
#include <QVector>

namespace Ui {
class packs_viewer;
}
class QTableWidget;
class QTableWidgetItem;

// Lists the CAN packets of the sensor's bus, received and sent, one row per kind (identifier and
// DLC) with the latest data, a count and the packet's name. Modeless; its tables go on filling while
// it is hidden.
class packs_viewer : public QDialog {
    Q_OBJECT
public:
    explicit packs_viewer(QWidget* parent = nullptr);
    ~packs_viewer() override;

public slots:
    void on_checkPacksRx(int id, int dlc, QByteArray data, QString s_comment);
    void on_checkPacksTx(int id, int dlc, QByteArray data, QString s_comment);
    // Empties every packet row of both tables; the headings stay.
    void on_clearTables();

private:
    // The cells of one table row, owned by the table.
    struct PacketRow {
        QTableWidgetItem* id;
        QTableWidgetItem* dlc;
        QTableWidgetItem* data;
        QTableWidgetItem* count;
        QTableWidgetItem* comment;
    };

    void setUpTable(QTableWidget* table, QVector<PacketRow>& rows) const;
    static PacketRow addRowCells(QTableWidget* table, int row);
    static void enterPacket(
        QTableWidget* table, QVector<PacketRow>& rows, int id, int dlc, const QByteArray& data, const QString& comment);
    static void clearPacketRows(const QVector<PacketRow>& rows);

    Ui::packs_viewer* ui;
    QVector<PacketRow> rxRows;
    QVector<PacketRow> txRows;
    int rowCount = 16;
};
