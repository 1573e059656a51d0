#pragma once

#include <QString>
#include <QVector>

// The cell texts of the telemetry table's object rows, brought up to date with one object list after
// another as the table itself would be, so that the table is written once for all of them.
class ObjectRowTexts {
public:
    // One row of the table, its cells in column order.
    struct Row {
        QString id;
        QString r;
        QString v;
        QString snr;
    };
    // The objects of one measurement, in the sensor's order; a measurement without objects is empty.
    struct ObjectList {
        QVector<int> id;
        QVector<float> r;
        QVector<float> v;
        QVector<float> snr;
    };

    explicit ObjectRowTexts(QVector<Row> rows);

    // An object whose identifier a row shows stays in that row, new ones take the rows no object
    // refreshed, in table order, and the rows left over are blanked.
    void follow(const ObjectList& list);

    const QVector<Row>& rows() const { return rows_; }

    // Texts of a target: identifier in decimal, r with 2 decimals, v and snr with 1.
    static Row targetRow(int id, float r, float v, float snr);

private:
    static void writeValues(Row& row, float r, float v, float snr);

    QVector<Row> rows_;
};
