#pragma once

#include "LabelMark.h"

#include <QCoreApplication>
#include <QPen>
#include <QVector>

class QCPItemText;
class QCustomPlot;
class QLabel;
class QTableWidget;

// When the connection ends, the telemetry table, the height label and the plot keep their last
// values; they are greyed and marked as old until the next telemetry is shown.
class StaleReadings {
    Q_DECLARE_TR_FUNCTIONS(StaleReadings)
public:
    StaleReadings(QTableWidget* table, QLabel* height, QCustomPlot* plot);

    // Telemetry is about to be shown.
    void fresh();
    // Whatever is shown now was measured before this moment; nothing is marked if nothing came.
    void connectionEnded();
    bool isMarked() const { return marked_; }

private:
    void setTableGreyed(bool greyed);
    void setPlotGreyed(bool greyed);

    QTableWidget* table_;
    LabelMark height_;
    QCustomPlot* plot_;
    QCPItemText* plotNote_;
    QVector<QPen> livePens_;
    bool live_ = false;
    bool marked_ = false;
};
