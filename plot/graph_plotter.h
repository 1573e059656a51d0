#pragma once

#include "GraphLogFile.h"

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QVector>

#include <array>
#include <functional>

class QCPAxis;
class QCPGraph;
class QCustomPlot;

// Drives the height plot: 20 graphs over the elapsed time of the current plot run, a time axis
// following the newest 20 s, one value axis per graph, and mouse drag and zoom restricted to the
// axis the operator selected. Also writes and reads the plot's log files.
class graph_plotter : public QObject {
    Q_OBJECT

public:
    static constexpr int graphCount = GraphLogFile::graphCount;
    using Clock = std::function<qint64()>;

    graph_plotter();

    // Wall clock in ms since the epoch; replaceable so runs of any length can be tested.
    void setClock(Clock clock);

    // Configures `plot` (not owned); call once, before any other operation.
    void SetPlot(QCustomPlot* plot);
    // Appends a point without redrawing; `timeMs` is wall-clock time, `key` seconds of the run.
    // Indices outside 0 to 19 are ignored.
    void AddPoint(int index, double timeMs, double value);
    void AddPointAtKey(int index, double key, double value);
    // Starts a new run: every graph empty, the time axis back to 0 to 20 s.
    void GraphsClear();
    // The name an export gives the graph's points.
    void setGraphName(int index, const QString& name);

public slots:
    void SetVisibleGraph(int index, bool visible);
    void SetVisibleGraphOnly(int index, bool visible);
    void GraphsReplot();
    void on_saveGraphsToFile(QString s_header);
    void on_loadGraphsFromFile(QString f_name);

private slots:
    void _selectionChanged();

private:
    void setUpDefaultAxes();
    void setUpTimeAxis();
    void setUpGraph(int index);
    void selectWholeAxisIfTouched(QCPAxis* axis);
    void restrictDragAndZoom(QCPAxis* axis, Qt::Orientation orientation);
    void setDragAndZoomAxes(QCPAxis* horizontal, QCPAxis* vertical);
    void requestReplot();
    static bool isValidIndex(int index) { return index >= 0 && index < graphCount; }

    Clock clock;
    QCustomPlot* plot = nullptr;
    QCPAxis* timeAxis = nullptr;
    std::array<QPointer<QCPGraph>, graphCount> graphs;
    std::array<QCPAxis*, graphCount> valueAxes {};
    GraphLogFile::Series keys;
    GraphLogFile::Series values;
    qint64 startTimeMs = 0;
    QFile textLogFile;
    QFile binaryLogFile;
};
