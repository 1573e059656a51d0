/*
 * Greys the telemetry table, the height label and the plot when the connection ends after
 * telemetry was shown, and restores them on the next fresh(). live_ records that telemetry was
 * shown since the last end, and marked_ that the greying is applied. A second connectionEnded()
 * without fresh() in between does nothing, so the marks never stack.
 */
#include "StaleReadings.h"

#include <QLabel>
#include <QTableWidget>

#include <qcustomplot.h>

namespace {
const QColor kStaleColour(Qt::gray);
}

StaleReadings::StaleReadings(QTableWidget* table, QLabel* height, QCustomPlot* plot)
    : table_(table)
    , height_(height, tr(" (устарело)"), tr("Связи с датчиком нет: это последнее полученное значение"))
    , plot_(plot)
    , plotNote_(new QCPItemText(plot))
{
    plotNote_->setObjectName(QStringLiteral("staleNote"));
    plotNote_->setText(tr("Связи с датчиком нет: показаны последние полученные данные"));
    plotNote_->setColor(kStaleColour);
    plotNote_->setSelectable(false);
    // Placed by fraction of the axis rect: centred horizontally, just below the top.
    plotNote_->position->setType(QCPItemPosition::ptAxisRectRatio);
    plotNote_->position->setCoords(0.5, 0.02);
    plotNote_->setPositionAlignment(Qt::AlignTop | Qt::AlignHCenter);
    plotNote_->setVisible(false);
}

void StaleReadings::fresh()
{
    // Set even when nothing is marked, so that the next connectionEnded() has readings to grey.
    live_ = true;
    if (!marked_)
        return;
    marked_ = false;
    setTableGreyed(false);
    height_.clear();
    setPlotGreyed(false);
}

void StaleReadings::connectionEnded()
{
    if (!live_)
        return;
    live_ = false;
    marked_ = true;
    setTableGreyed(true);
    height_.mark();
    setPlotGreyed(true);
}

void StaleReadings::setTableGreyed(bool greyed)
{
    for (int row = 0; row < table_->rowCount(); ++row)
        for (int column = 0; column < table_->columnCount(); ++column)
            if (QTableWidgetItem* cell = table_->item(row, column))
                cell->setData(Qt::ForegroundRole, greyed ? QVariant(QBrush(kStaleColour)) : QVariant());
}

void StaleReadings::setPlotGreyed(bool greyed)
{
    if (greyed) {
        // Each graph's live pen is saved before greying, so restoring gives every graph back its
        // own pen.
        livePens_.clear();
        for (int i = 0; i < plot_->graphCount(); ++i) {
            livePens_ << plot_->graph(i)->pen();
            plot_->graph(i)->setPen(QPen(kStaleColour));
        }
    } else {
        for (int i = 0; i < plot_->graphCount() && i < livePens_.size(); ++i)
            plot_->graph(i)->setPen(livePens_.at(i));
    }
    plotNote_->setVisible(greyed);
    plot_->replot(QCustomPlot::rpQueuedReplot);
}
