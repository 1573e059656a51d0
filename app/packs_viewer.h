#pragma once

#include "DeferredUpdate.h"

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

    // Packets of a busy bus: entered with the others of the same pass of the event loop, in the order
    // they came, and shown together. Plain members rather than slots, so that the meta-object keeps
    // its documented methods.
    void deferPacketRx(int id, int dlc, const QByteArray& data, const QString& comment);
    void deferPacketTx(int id, int dlc, const QByteArray& data, const QString& comment);
    // Enters the deferred packets now.
    void enterDeferredPackets();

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

    struct Packet {
        int id;
        int dlc;
        QByteArray data;
        QString comment;
    };

    void setUpTable(QTableWidget* table, QVector<PacketRow>& rows) const;
    static PacketRow addRowCells(QTableWidget* table, int row);
    static void enterPackets(QTableWidget* table, QVector<PacketRow>& rows, QVector<Packet>& packets);
    static void clearPacketRows(const QVector<PacketRow>& rows);

    Ui::packs_viewer* ui;
    QVector<PacketRow> rxRows;
    QVector<PacketRow> txRows;
    int rowCount = 16;
    QVector<Packet> pendingRx;
    QVector<Packet> pendingTx;
    DeferredUpdate packetsUpdate { [this] { enterDeferredPackets(); } };
};
