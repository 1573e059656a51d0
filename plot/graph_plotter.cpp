/*
 * Sets up and drives a QCustomPlot for twenty graphs plotted against seconds since the current run
 * began. SetPlot builds the axes and graphs once. AddPoint and AddPointAtKey append to both the
 * graph data and the keys and values arrays, which the log-file slots write out and
 * on_loadGraphsFromFile refills. GraphsReplot scrolls the time axis and asks for a queued redraw.
 * Selection changes decide the single axis that mouse drag and zoom act on. The four default axes
 * hold no data; they follow the time axis and the value axes through range mirroring, so the grid
 * lines up with the labelled ticks.
 */
#include "graph_plotter.h"

#include "ElapsedTimeTicker.h"
#include "FixedSubTickTicker.h"

#include <QDateTime>
#include <QDir>
#include <QtDebug>

#include <qcustomplot.h>

namespace {

// Width in seconds of the time window that GraphsReplot keeps at the newest point.
constexpr double timeWindowSeconds = 20;
constexpr double initialValueSpan = 500;
constexpr double defaultAxisSpan = 10;
constexpr int axisPadding = 10;
// Requested tick count, shared by every axis so that the grid lines and the labels match.
constexpr int tickCount = 9;
constexpr int valueSubTickCount = 9;
constexpr double timeLabelRotation = 30;
// Applied by the axis rect for each mouse-wheel zoom step on the selected axis.
constexpr double zoomFactor = 2.0;
constexpr double objectDiscSize = 2;
// Relative to the working directory; the save file names repeat it.
const QString logDirectory = QStringLiteral("!!log");
const QCPAxis::SelectableParts axisSelection = QCPAxis::spAxis | QCPAxis::spTickLabels;

// Indexed by graph number; colours the graph, its value axis and that axis's labels.
const QColor graphColours[graph_plotter::graphCount] = {
    { 0, 0, 0 },
    { 0, 0, 255 },
    { 255, 0, 255 },
    { 84, 84, 84 },
    { 0, 128, 0 },
    { 0, 255, 0 },
    { 128, 0, 0 },
    { 0, 0, 128 },
    { 128, 128, 0 },
    { 128, 0, 128 },
    { 255, 0, 0 },
    { 192, 192, 192 },
    { 0, 128, 128 },
    { 255, 255, 0 },
    { 0, 255, 255 },
    { 153, 149, 140 },
    { 255, 128, 0 },
    { 16, 28, 112 },
    { 80, 140, 70 },
    { 120, 110, 110 },
};

// `target` follows every range change of `source`.
void mirrorRange(QCPAxis* source, QCPAxis* target)
{
    // The target axis is the connection's context, so the mirroring ends when the target is
    // destroyed.
    QObject::connect(source, QOverload<const QCPRange&>::of(&QCPAxis::rangeChanged), target,
        QOverload<const QCPRange&>::of(&QCPAxis::setRange));
}

bool isAxisLineSelected(const QCPAxis* axis)
{
    // Only the axis line counts here; a selection of the tick labels alone is widened to the line
    // by selectWholeAxisIfTouched.
    return axis->selectedParts().testFlag(QCPAxis::spAxis);
}

} // namespace

graph_plotter::graph_plotter()
    : clock(&QDateTime::currentMSecsSinceEpoch)
{
}

void graph_plotter::setClock(Clock clock)
{
    this->clock = std::move(clock);
}

void graph_plotter::SetPlot(QCustomPlot* plot)
{
    this->plot = plot;
    // Key 0 of the run is the moment the plot is set up.
    startTimeMs = clock();
    // The order matters: setUpTimeAxis replaces the ticker of the x axes set up here, and
    // setUpGraph attaches every graph to timeAxis, so the time axis must exist first.
    setUpDefaultAxes();
    setUpTimeAxis();
    for (int i = 0; i < graphCount; ++i)
        setUpGraph(i);

    // Only graph 0 and its axis start visible; the others wait for SetVisibleGraph.
    valueAxes[0]->setVisible(true);
    graphs[0]->setVisible(true);

    // Graph 1 is drawn as separate discs with no connecting line.
    graphs[1]->setLineStyle(QCPGraph::lsNone);
    graphs[1]->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, objectDiscSize));

    valueAxes[0]->setLabel(tr("Высота, см"));
    valueAxes[0]->setLabelColor(graphColours[0]);
    timeAxis->setLabel(tr("Время, чч:мм:сс"));
    timeAxis->setLabelColor(Qt::black);

    // Nothing is dragged or zoomed until the operator selects an axis or a graph.
    setDragAndZoomAxes(nullptr, nullptr);
    plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom | QCP::iSelectAxes | QCP::iSelectPlottables);
    connect(plot, &QCustomPlot::selectionChangedByUser, this, &graph_plotter::_selectionChanged);
}

void graph_plotter::setUpDefaultAxes()
{
    // The default axes only frame the plot and carry the grid.
    for (QCPAxis* axis : { plot->xAxis, plot->xAxis2, plot->yAxis, plot->yAxis2 }) {
        axis->setVisible(true);
        axis->setTickLabels(false);
        axis->ticker()->setTickCount(tickCount);
        axis->setRange(0, defaultAxisSpan);
        axis->grid()->setPen(QPen(QColor(Qt::gray)));
        axis->grid()->setSubGridVisible(true);
    }
    // The top and right frame axes copy the bottom and left ones, so both sides carry the same
    // grid.
    mirrorRange(plot->xAxis, plot->xAxis2);
    mirrorRange(plot->yAxis, plot->yAxis2);
}

void graph_plotter::setUpTimeAxis()
{
    QCPAxisRect* rect = plot->axisRect(0);
    rect->addAxis(QCPAxis::atBottom);
    // Index 1 is the axis just added; index 0 at the bottom is the default xAxis.
    timeAxis = rect->axis(QCPAxis::atBottom, 1);
    timeAxis->setPadding(axisPadding);
    timeAxis->setRange(0, timeWindowSeconds, Qt::AlignLeft);

    // Keys are seconds since the run began, so UTC labels read as elapsed time from 00:00:00.
    auto ticker = QSharedPointer<ElapsedTimeTicker>::create();
    ticker->setDateTimeSpec(Qt::UTC);
    ticker->setDateTimeFormat(QStringLiteral("hh:mm:ss"));
    ticker->setTickCount(tickCount);
    timeAxis->setTicker(ticker);
    // The vertical grid follows the time axis, so its lines fall on the labelled ticks.
    plot->xAxis->setTicker(ticker);
    plot->xAxis2->setTicker(ticker);

    timeAxis->setTickLabelRotation(timeLabelRotation);
    timeAxis->setVisible(true);
    mirrorRange(timeAxis, plot->xAxis);
    // The mirror is connected after setRange, so the current range is pushed once by hand to xAxis
    // and from there to xAxis2.
    emit timeAxis->rangeChanged(timeAxis->range());
}

void graph_plotter::setUpGraph(int index)
{
    const QColor colour = graphColours[index];
    keys[index].clear();
    values[index].clear();

    QCPAxis* axis = plot->axisRect(0)->addAxis(QCPAxis::atLeft);
    valueAxes[index] = axis;
    axis->setVisible(false);
    axis->setPadding(axisPadding);
    axis->setRange(0, initialValueSpan, Qt::AlignLeft);
    auto ticker = QSharedPointer<FixedSubTickTicker>::create(valueSubTickCount);
    ticker->setTickCount(tickCount);
    axis->setTicker(ticker);
    axis->setLabelColor(colour);
    axis->setTickLabelColor(colour);
    axis->setSubTickPen(QPen(colour));
    axis->setTickPen(QPen(colour));
    axis->setBasePen(QPen(colour));

    // Every graph is drawn on graph 0's scale; the other value axes only carry the colour.
    QCPGraph* graph = plot->addGraph(timeAxis, valueAxes[0]);
    graphs[index] = graph;
    graph->setPen(QPen(colour));
    graph->setName(tr("График %1").arg(index));
    graph->setVisible(false);
    // Each value axis pushes its range to yAxis, so the horizontal grid follows whichever value
    // axis changed last.
    mirrorRange(axis, plot->yAxis);
}

void graph_plotter::AddPoint(int index, double timeMs, double value)
{
    // Example: with startTimeMs 1000000 and timeMs 1002500 the key is (1002500 − 1000000) / 1000 =
    // 2.5 s.
    AddPointAtKey(index, (timeMs - startTimeMs) / 1000, value);
}

void graph_plotter::AddPointAtKey(int index, double key, double value)
{
    if (!isValidIndex(index))
        return;
    // These arrays keep every point for the log files, separately from the graph's own data.
    keys[index].append(key);
    values[index].append(value);
    // Appending to the graph's own data keeps the cost of a point independent of the run's length.
    if (graphs[index])
        graphs[index]->addData(key, value);
}

void graph_plotter::GraphsClear()
{
    // Requires SetPlot first, since timeAxis is dereferenced here.
    startTimeMs = clock();
    timeAxis->setRange(0, timeWindowSeconds, Qt::AlignLeft);
    for (int i = 0; i < graphCount; ++i) {
        keys[i].clear();
        values[i].clear();
        if (graphs[i])
            graphs[i]->data()->clear();
    }
    requestReplot();
}

void graph_plotter::setGraphName(int index, const QString& name)
{
    if (isValidIndex(index) && graphs[index])
        graphs[index]->setName(name);
}

// Unlike SetVisibleGraphOnly, this also shows or hides the graph's value axis.
void graph_plotter::SetVisibleGraph(int index, bool visible)
{
    if (!isValidIndex(index))
        return;
    valueAxes[index]->setVisible(visible);
    if (graphs[index])
        graphs[index]->setVisible(visible);
    requestReplot();
}

// Changes only the graph; its value axis keeps its current visibility.
void graph_plotter::SetVisibleGraphOnly(int index, bool visible)
{
    if (!isValidIndex(index))
        return;
    if (graphs[index])
        graphs[index]->setVisible(visible);
    requestReplot();
}

void graph_plotter::GraphsReplot()
{
    const qint64 now = clock();
    // The operator is working on the time axis: leave it where it is.
    if (isAxisLineSelected(timeAxis))
        return;
    const double elapsed = (now - startTimeMs) / 1000.0;
    // The window moves only forward, once the elapsed time passes lower + 20 s: at 25 s with lower
    // 0, 25 − 20 = 5 > 0, so the range becomes 5 to 25 s. A window zoomed to another width gets
    // its 20 s span back when it moves.
    if (elapsed - timeWindowSeconds > timeAxis->range().lower)
        timeAxis->setRange(elapsed - timeWindowSeconds, timeWindowSeconds, Qt::AlignLeft);
    requestReplot();
}

void graph_plotter::on_saveGraphsToFile(QString s_header)
{
    // Both files share one time stamp from the clock, so the text and binary logs of one save pair
    // up by name.
    const QString stamp = QDateTime::fromMSecsSinceEpoch(clock()).toString(QStringLiteral("yyyy_MM_dd HH_mm_ss"));
    textLogFile.setFileName(tr("!!log/%1_graphs.txt").arg(stamp));
    binaryLogFile.setFileName(tr("!!log/%1_graphs.bin").arg(stamp));
    // A save into a missing directory would lose the operator's data without a word.
    QDir().mkpath(logDirectory);

    // Each file is tried on its own: if the text log fails, the binary log is still written.
    if (textLogFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        GraphLogFile::writeText(&textLogFile, s_header, keys, values);
        textLogFile.close();
    } else {
        qWarning() << "Cannot write graph log" << textLogFile.fileName() << textLogFile.errorString();
    }
    if (binaryLogFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        GraphLogFile::writeBinary(&binaryLogFile, keys, values);
        binaryLogFile.close();
    } else {
        qWarning() << "Cannot write graph log" << binaryLogFile.fileName() << binaryLogFile.errorString();
    }
}

void graph_plotter::on_loadGraphsFromFile(QString f_name)
{
    // Clears first, so even a file that cannot be read leaves an empty plot and starts a new run.
    GraphsClear();
    binaryLogFile.setFileName(f_name);
    if (!binaryLogFile.open(QIODevice::ReadOnly)) {
        qWarning() << "Cannot read graph log" << f_name << binaryLogFile.errorString();
        return;
    }
    const QByteArray bytes = binaryLogFile.readAll();
    binaryLogFile.close();
    // Keys are the stored seconds rather than wall-clock times, so the points land where they were
    // when saved; the replot queued by GraphsClear runs after this returns and shows them.
    for (const GraphLogFile::Record& record : GraphLogFile::parseBinary(bytes))
        AddPointAtKey(record.graph, record.key, record.value);
}

void graph_plotter::_selectionChanged()
{
    // The default axes never show as selected; only the time and value axes carry the operator's
    // choice.
    for (QCPAxis* axis : { plot->xAxis, plot->xAxis2, plot->yAxis, plot->yAxis2 })
        axis->setSelectedParts(QCPAxis::spNone);

    selectWholeAxisIfTouched(timeAxis);
    for (QCPAxis* axis : valueAxes)
        selectWholeAxisIfTouched(axis);

    // The time axis takes priority over any value axis or graph.
    if (isAxisLineSelected(timeAxis)) {
        restrictDragAndZoom(timeAxis, Qt::Horizontal);
        return;
    }
    // The first graph in index order whose axis line or curve is selected decides.
    for (int i = 0; i < graphCount; ++i) {
        QCPGraph* graph = graphs[i];
        if (isAxisLineSelected(valueAxes[i]) || (graph && graph->selected())) {
            if (graph)
                graph->setSelection(QCPDataSelection(graph->data()->dataRange()));
            valueAxes[i]->setSelectedParts(axisSelection);
            restrictDragAndZoom(valueAxes[i], Qt::Vertical);
            return;
        }
    }
    // Nothing relevant is selected, so drag and zoom are switched off.
    setDragAndZoomAxes(nullptr, nullptr);
}

void graph_plotter::selectWholeAxisIfTouched(QCPAxis* axis)
{
    // A click on the tick labels alone selects the axis line as well, so isAxisLineSelected sees
    // it.
    if (!(axis->selectedParts() & axisSelection))
        return;
    axis->setSelectedParts(axisSelection);
    // The mirroring default axes, and with them the grid, take the selected axis's range.
    emit axis->rangeChanged(axis->range());
}

void graph_plotter::restrictDragAndZoom(QCPAxis* axis, Qt::Orientation orientation)
{
    const bool horizontal = orientation == Qt::Horizontal;
    // Only one axis is ever dragged or zoomed; the other direction gets none.
    setDragAndZoomAxes(horizontal ? axis : nullptr, horizontal ? nullptr : axis);
    QCPAxisRect* rect = plot->axisRect(0);
    // Drag and zoom are also restricted to that axis's direction.
    rect->setRangeDrag(orientation);
    rect->setRangeZoom(orientation);
    rect->setRangeZoomFactor(zoomFactor);
}

void graph_plotter::setDragAndZoomAxes(QCPAxis* horizontal, QCPAxis* vertical)
{
    QCPAxisRect* rect = plot->axisRect(0);
    // A null axis switches drag and zoom off in its direction.
    rect->setRangeDragAxes(horizontal, vertical);
    rect->setRangeZoomAxes(horizontal, vertical);
}

void graph_plotter::requestReplot()
{
    // Queued: a burst of requests within one pass of the event loop costs a single redraw.
    plot->replot(QCustomPlot::rpQueuedReplot);
}
