/*
 * Tests graph_plotter on a real 800x600 QCustomPlot. Each test gets a fresh plot and plotter from
 * init, and the plotter's clock reads nowMs, so a test moves time by assigning to nowMs. Points
 * are given as clock milliseconds and stored as seconds since the run start, and GraphsReplot
 * moves a dedicated time axis to show the newest 20 s. pick() sets a selection and emits
 * selectionChangedByUser, the way the plot does after a click, so the plotter's selection handling
 * runs without a mouse. The save and load tests work inside a temporary current directory and
 * compare files with GraphLogFixture.
 */
#include "GraphLogFixture.h"
#include "graph_plotter.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <qcustomplot.h>

#include <memory>

using namespace GraphLogFixture;

namespace {

// A fixed epoch time in milliseconds that serves as the run start. A point's key is (ms -
// runStartMs) / 1000, so runStartMs + 2500 gives key 2.5.
constexpr qint64 runStartMs = 1'700'000'000'000;

enum class Pick {
    Nothing,
    TimeAxisLine,
    TimeAxisTickLabels,
    TimeAxisAndGraph0,
    Graph0,
    Graph1,
    ValueAxis0Line,
    ValueAxis0TickLabels,
    XAxis,
    YAxis,
    XAxis2,
    YAxis2,
};

// Whether the operator picks the line or the tick labels, the plotter selects both parts, and the
// tests compare against this.
const QCPAxis::SelectableParts wholeAxis = QCPAxis::spAxis | QCPAxis::spTickLabels;

// Ranges are compared as "%g" text with six significant digits, so tiny floating errors from key
// arithmetic do not fail a comparison, and a failure shows both bounds.
QString describe(const QCPRange& range)
{
    return QStringLiteral("%1 to %2").arg(range.lower).arg(range.upper);
}

// Graph 1 is blue with discs; these thresholds tell its pixels from the grey grid and the black
// curve.
bool isBlue(QRgb pixel)
{
    return qBlue(pixel) > 150 && qRed(pixel) < 100 && qGreen(pixel) < 100;
}

} // namespace

// Registering these types lets them serve as QTest data columns.
Q_DECLARE_METATYPE(Pick)
Q_DECLARE_METATYPE(QCPRange)
Q_DECLARE_METATYPE(Qt::Orientation)

class tst_graph_plotter : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void setUpFramesPlotWithDefaultAxes();
    void setUpGivesEachGraphItsColour_data();
    void setUpGivesEachGraphItsColour();
    void timeLabelsNameTheSecondOfTheirTick_data();
    void timeLabelsNameTheSecondOfTheirTick();
    void timeAxisFollowsNewest20Seconds_data();
    void timeAxisFollowsNewest20Seconds();
    void timeAxisOnlyMovesForward();
    void clearStartsNewRunWithEmptyGraphs();
    void pointKeysAreSecondsOfTheRun();
    void visibilitySlots_data();
    void visibilitySlots();
    void objectsAreDrawnOnHeightScale();
    void selectionRules_data();
    void selectionRules();
    void selectionGoneStopsDragAndZoom();
    void clickOnTimeAxisSelectsIt();
    void wheelZoomsOnlyTheSelectedAxis_data();
    void wheelZoomsOnlyTheSelectedAxis();
    void replotRequestsCoalesce();
    void noRedrawWhileTimeAxisSelected();

    void saveCreatesLogDirectoryAndWritesBothFiles();
    void saveOfEmptyPlotWritesHeadingsOnly();
    void secondSaveInSameSecondReplacesFirst();
    void saveThenLoadRoundTrips();
    void loadTakesValidRecordsOnly_data();
    void loadTakesValidRecordsOnly();

private:
    // Index 0 of each side is the plot's default xAxis or yAxis, so the time axis is the second
    // bottom axis, and value axis i is left axis i + 1.
    QCPAxis* timeAxis() const { return plot->axisRect(0)->axis(QCPAxis::atBottom, 1); }
    QCPAxis* valueAxis(int index) const { return plot->axisRect(0)->axis(QCPAxis::atLeft, index + 1); }
    void pick(Pick what);
    void enterTemporaryDirectory();
    QStringList logFiles() const;
    QByteArray readFile(const QString& name) const;

    // Read by the clock lambda on every call, so tests move time by assigning to it.
    qint64 nowMs = runStartMs;
    std::unique_ptr<QCustomPlot> plot;
    std::unique_ptr<graph_plotter> plotter;
    std::unique_ptr<QTemporaryDir> workDir;
    QString previousDir;
};

void tst_graph_plotter::init()
{
    nowMs = runStartMs;
    plot = std::make_unique<QCustomPlot>();
    plot->resize(800, 600);
    plotter = std::make_unique<graph_plotter>();
    // The clock is set before SetPlot; the tests rely on the run starting at runStartMs.
    plotter->setClock([this] { return nowMs; });
    plotter->SetPlot(plot.get());
}

void tst_graph_plotter::cleanup()
{
    // The plotter is destroyed before the plot it draws on.
    plotter.reset();
    plot.reset();
    if (workDir) {
        // The old working directory is restored before QTemporaryDir removes the directory that
        // was current.
        QDir::setCurrent(previousDir);
        workDir.reset();
    }
}

void tst_graph_plotter::setUpFramesPlotWithDefaultAxes()
{
    // The default axes only frame the plot and carry the grid: they are visible, with no tick
    // labels and 9 ticks.
    for (QCPAxis* axis : { plot->xAxis, plot->xAxis2, plot->yAxis, plot->yAxis2 }) {
        QVERIFY(axis->visible());
        QVERIFY(!axis->tickLabels());
        QCOMPARE(axis->ticker()->tickCount(), 9);
        QCOMPARE(axis->grid()->pen(), QPen(QColor(Qt::gray)));
        QVERIFY(axis->grid()->subGridVisible());
    }
    QCOMPARE(plot->yAxis->range(), QCPRange(0, 10));
    QCOMPARE(plot->yAxis2->range(), QCPRange(0, 10));

    QCPAxis* time = timeAxis();
    QVERIFY(time);
    QVERIFY(time->visible());
    QCOMPARE(time->padding(), 10);
    QCOMPARE(time->tickLabelRotation(), 30.0);
    QCOMPARE(time->label(), QString("Время, чч:мм:сс"));
    QCOMPARE(time->labelColor(), QColor(Qt::black));
    auto ticker = time->ticker().dynamicCast<QCPAxisTickerDateTime>();
    QVERIFY(ticker);
    QCOMPARE(ticker->dateTimeFormat(), QString("hh:mm:ss"));
    // UTC formatting makes a key in seconds since the run start show as elapsed time rather than
    // local time, so 3600 shows as 01:00:00.
    QCOMPARE(ticker->dateTimeSpec(), Qt::UTC);
    QCOMPARE(ticker->tickCount(), 9);
    QCOMPARE(time->range(), QCPRange(0, 20));
    QCOMPARE(plot->xAxis->range(), QCPRange(0, 20));
    QCOMPARE(plot->xAxis2->range(), QCPRange(0, 20));

    QCOMPARE(valueAxis(0)->label(), QString("Высота, см"));
    QCOMPARE(int(plot->interactions()), 0x1B);
    // No axis can be dragged or zoomed until something is selected.
    QVERIFY(plot->axisRect(0)->rangeDragAxes(Qt::Horizontal).isEmpty());
    QVERIFY(plot->axisRect(0)->rangeDragAxes(Qt::Vertical).isEmpty());
    QVERIFY(plot->axisRect(0)->rangeZoomAxes(Qt::Horizontal).isEmpty());
    QVERIFY(plot->axisRect(0)->rangeZoomAxes(Qt::Vertical).isEmpty());
}

void tst_graph_plotter::setUpGivesEachGraphItsColour_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QColor>("colour");

    const QVector<QColor> table = { { 0, 0, 0 }, { 0, 0, 255 }, { 255, 0, 255 }, { 84, 84, 84 }, { 0, 128, 0 },
        { 0, 255, 0 }, { 128, 0, 0 }, { 0, 0, 128 }, { 128, 128, 0 }, { 128, 0, 128 }, { 255, 0, 0 }, { 192, 192, 192 },
        { 0, 128, 128 }, { 255, 255, 0 }, { 0, 255, 255 }, { 153, 149, 140 }, { 255, 128, 0 }, { 16, 28, 112 },
        { 80, 140, 70 }, { 120, 110, 110 } };
    for (int i = 0; i < table.size(); ++i)
        QTest::addRow("graph %d", i) << i << table[i];
}

void tst_graph_plotter::setUpGivesEachGraphItsColour()
{
    QFETCH(int, index);
    QFETCH(QColor, colour);

    // The plotter creates 20 graphs, each with its own value axis.
    QCOMPARE(plot->graphCount(), 20);
    QCPGraph* graph = plot->graph(index);
    QCPAxis* axis = valueAxis(index);
    QVERIFY(axis);
    QCOMPARE(graph->pen(), QPen(colour));
    QCOMPARE(graph->pen().width(), 1);
    QCOMPARE(graph->keyAxis(), timeAxis());
    // Every graph is drawn on value axis 0 even though it has its own axis;
    // objectsAreDrawnOnHeightScale checks this in pixels.
    QCOMPARE(graph->valueAxis(), valueAxis(0));
    // Only graph 0 starts visible, and graph 1 alone is drawn as discs without lines.
    QCOMPARE(graph->visible(), index == 0);
    QCOMPARE(graph->lineStyle(), index == 1 ? QCPGraph::lsNone : QCPGraph::lsLine);
    QCOMPARE(graph->scatterStyle().shape(), index == 1 ? QCPScatterStyle::ssDisc : QCPScatterStyle::ssNone);
    QVERIFY(graph->data()->isEmpty());

    QCOMPARE(axis->visible(), index == 0);
    QCOMPARE(axis->padding(), 10);
    QCOMPARE(axis->range(), QCPRange(0, 500));
    QCOMPARE(axis->labelColor(), colour);
    QCOMPARE(axis->tickLabelColor(), colour);
    QCOMPARE(axis->basePen(), QPen(colour));
    QCOMPARE(axis->tickPen(), QPen(colour));
    QCOMPARE(axis->subTickPen(), QPen(colour));

    plot->replot();
    QCOMPARE(axis->tickVector().size(), axis->ticker()->tickCount() + 2);
}

void tst_graph_plotter::timeLabelsNameTheSecondOfTheirTick_data()
{
    QTest::addColumn<QCPRange>("range");
    QTest::addColumn<QString>("someLabel");

    QTest::newRow("start of a run") << QCPRange(0, 20) << "00:00:00";
    QTest::newRow("25 s into a run") << QCPRange(5, 25) << "00:00:10";
    // Even a window with fractional bounds gets ticks on whole seconds.
    QTest::newRow("uneven window") << QCPRange(5.3, 25.3) << "00:00:20";
    QTest::newRow("an hour into a run") << QCPRange(3600, 3620) << "01:00:00";
    QTest::newRow("zoomed in to 3 s") << QCPRange(10, 13) << "00:00:11";
    QTest::newRow("zoomed out to 10 min") << QCPRange(0, 600) << "00:05:00";
}

void tst_graph_plotter::timeLabelsNameTheSecondOfTheirTick()
{
    QFETCH(QCPRange, range);
    QFETCH(QString, someLabel);

    timeAxis()->setRange(range);
    plot->replot();
    const QVector<double> ticks = timeAxis()->tickVector();
    const QVector<QString> labels = timeAxis()->tickVectorLabels();
    QVERIFY2(ticks.size() >= 3, qPrintable(QString::number(ticks.size())));
    QVERIFY(labels.contains(someLabel));
    for (int n = 0; n < ticks.size(); ++n) {
        // Every tick is a whole second and its label is that second as hh:mm:ss, so tick 3610
        // reads 01:00:10.
        QCOMPARE(ticks[n], std::floor(ticks[n]));
        QCOMPARE(labels[n], QTime(0, 0).addSecs(int(ticks[n])).toString("hh:mm:ss"));
    }
    // The grid follows the labelled ticks.
    QCOMPARE(plot->xAxis->tickVector(), ticks);
}

void tst_graph_plotter::timeAxisFollowsNewest20Seconds_data()
{
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<QCPRange>("operatorRange");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QCPRange>("expected");

    // Columns: time since the run start, a range set as the operator would set it, whether the
    // time axis is selected, and the range expected after GraphsReplot.
    const QCPRange unchanged(0, 20);
    QTest::newRow("start shows 0 to 20") << qint64(0) << unchanged << false << QCPRange(0, 20);
    QTest::newRow("20 s still 0 to 20") << qint64(20'000) << unchanged << false << QCPRange(0, 20);
    QTest::newRow("25 s shows 5 to 25") << qint64(25'000) << unchanged << false << QCPRange(5, 25);
    // 660.5 s into the run the window is 660.5 - 20 to 660.5.
    QTest::newRow("11 min shows the newest 20 s") << qint64(660'500) << unchanged << false << QCPRange(640.5, 660.5);
    QTest::newRow("selected axis does not move") << qint64(25'000) << unchanged << true << QCPRange(0, 20);
    QTest::newRow("dragged past the present stays") << qint64(25'000) << QCPRange(30, 50) << false << QCPRange(30, 50);
    QTest::newRow("zoomed out past the present stays")
        << qint64(25'000) << QCPRange(10, 100) << false << QCPRange(10, 100);
    // A range whose upper bound lies before now jumps to the newest 20 s, as -40 to -20 and 1 to 3
    // do at 25 s. A range that reaches now or beyond, such as 30 to 50 or 10 to 100, is left
    // alone.
    QTest::newRow("dragged into the past jumps back")
        << qint64(25'000) << QCPRange(-40, -20) << false << QCPRange(5, 25);
    QTest::newRow("zoomed in jumps back to 20 s") << qint64(25'000) << QCPRange(1, 3) << false << QCPRange(5, 25);
}

void tst_graph_plotter::timeAxisFollowsNewest20Seconds()
{
    QFETCH(qint64, elapsedMs);
    QFETCH(QCPRange, operatorRange);
    QFETCH(bool, selected);
    QFETCH(QCPRange, expected);

    timeAxis()->setRange(operatorRange);
    if (selected)
        pick(Pick::TimeAxisLine);
    nowMs = runStartMs + elapsedMs;
    // GraphsReplot reads the clock and moves the time axis before asking for a redraw.
    plotter->GraphsReplot();

    QCOMPARE(describe(timeAxis()->range()), describe(expected));
    // The default x axes copy the time axis so that the grid lines up with it.
    QCOMPARE(plot->xAxis->range(), timeAxis()->range());
    QCOMPARE(plot->xAxis2->range(), timeAxis()->range());
}

void tst_graph_plotter::timeAxisOnlyMovesForward()
{
    nowMs = runStartMs + 25'000;
    plotter->GraphsReplot();
    QCOMPARE(timeAxis()->range(), QCPRange(5, 25));

    nowMs = runStartMs + 22'000;
    // At 22 s the shown 5 to 25 already reaches past now, so under the rule above the axis never
    // moves back.
    plotter->GraphsReplot();
    QCOMPARE(timeAxis()->range(), QCPRange(5, 25));

    nowMs = runStartMs + 30'000;
    plotter->GraphsReplot();
    QCOMPARE(timeAxis()->range(), QCPRange(10, 30));
}

void tst_graph_plotter::clearStartsNewRunWithEmptyGraphs()
{
    // One point per graph, graph i at i seconds.
    for (int i = 0; i < graph_plotter::graphCount; ++i)
        plotter->AddPoint(i, runStartMs + 1000 * i, i);
    nowMs = runStartMs + 100'000;
    plotter->GraphsReplot();
    QCOMPARE(timeAxis()->range(), QCPRange(80, 100));

    // GraphsClear empties every graph, restarts the run at the clock's current time and resets the
    // window to 0 to 20.
    plotter->GraphsClear();
    QCOMPARE(timeAxis()->range(), QCPRange(0, 20));
    QCOMPARE(plot->xAxis->range(), QCPRange(0, 20));
    for (int i = 0; i < graph_plotter::graphCount; ++i)
        QVERIFY2(plot->graph(i)->data()->isEmpty(), qPrintable(QString::number(i)));

    // Keys of the new run count from the clear.
    plotter->AddPoint(0, nowMs + 1500, 7);
    QCOMPARE(plot->graph(0)->data()->size(), 1);
    QCOMPARE(plot->graph(0)->data()->at(0)->key, 1.5);
    nowMs += 25'000;
    plotter->GraphsReplot();
    QCOMPARE(timeAxis()->range(), QCPRange(5, 25));
}

void tst_graph_plotter::pointKeysAreSecondsOfTheRun()
{
    plotter->AddPoint(0, runStartMs + 2500, 1234.5);
    // A fraction of a millisecond keeps its place: 1250.5 ms gives key 1.2505. The data is kept
    // sorted by key, so this point comes first although it was added second.
    plotter->AddPoint(0, runStartMs + 1250.5, 3);
    plotter->AddPoint(1, runStartMs + 2500, 40);
    plotter->AddPoint(1, runStartMs + 2500, 80);
    // AddPointAtKey takes the key in seconds directly, with no clock involved.
    plotter->AddPointAtKey(7, 9.75, -1);
    // Indices -1, 20 and 99 are out of range and ignored, leaving 5 points in total.
    plotter->AddPoint(-1, runStartMs, 1);
    plotter->AddPoint(20, runStartMs, 1);
    plotter->AddPointAtKey(99, 1, 1);

    auto graph0 = plot->graph(0)->data();
    QCOMPARE(graph0->size(), 2);
    QCOMPARE(graph0->at(0)->key, 1.2505);
    QCOMPARE(graph0->at(0)->value, 3.0);
    QCOMPARE(graph0->at(1)->key, 2.5);
    QCOMPARE(graph0->at(1)->value, 1234.5);
    // Objects of one list share their time; every one of them is drawn.
    auto graph1 = plot->graph(1)->data();
    QCOMPARE(graph1->size(), 2);
    QCOMPARE(graph1->at(0)->value, 40.0);
    QCOMPARE(graph1->at(1)->value, 80.0);
    QCOMPARE(plot->graph(7)->data()->at(0)->key, 9.75);
    int total = 0;
    for (int i = 0; i < graph_plotter::graphCount; ++i)
        total += plot->graph(i)->data()->size();
    QCOMPARE(total, 5);
}

void tst_graph_plotter::visibilitySlots_data()
{
    QTest::addColumn<bool>("withAxis");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("visible");

    // SetVisibleGraphOnly changes only the graph; SetVisibleGraph changes its axis too.
    QTest::newRow("objects shown, their axis stays hidden") << false << 1 << true;
    QTest::newRow("height hidden, its axis stays shown") << false << 0 << false;
    QTest::newRow("graph 5 shown with its axis") << true << 5 << true;
    QTest::newRow("height hidden with its axis") << true << 0 << false;
}

void tst_graph_plotter::visibilitySlots()
{
    QFETCH(bool, withAxis);
    QFETCH(int, index);
    QFETCH(bool, visible);

    const bool axisBefore = valueAxis(index)->visible();
    QSignalSpy replots(plot.get(), &QCustomPlot::afterReplot);
    if (withAxis)
        plotter->SetVisibleGraph(index, visible);
    else
        plotter->SetVisibleGraphOnly(index, visible);

    QCOMPARE(plot->graph(index)->visible(), visible);
    QCOMPARE(valueAxis(index)->visible(), withAxis ? visible : axisBefore);
    for (int i = 0; i < graph_plotter::graphCount; ++i) {
        if (i != index)
            QCOMPARE(plot->graph(i)->visible(), i == 0);
    }
    // The redraw is queued: none happens during the call, and exactly one once events are
    // processed.
    QCOMPARE(replots.size(), 0);
    QCoreApplication::processEvents();
    QCOMPARE(replots.size(), 1);
}

void tst_graph_plotter::objectsAreDrawnOnHeightScale()
{
    // Graph 1's own axis is scaled differently: a disc drawn on that scale would land elsewhere.
    valueAxis(1)->setRange(0, 2000);
    plotter->AddPointAtKey(1, 10, 250);
    QVERIFY(!plot->graph(1)->visible());
    plotter->SetVisibleGraphOnly(1, true);
    QVERIFY(!valueAxis(1)->visible());

    const QImage image = plot->toPixmap().toImage();
    // The same value 250 lands at different heights on axis 0 (0 to 500) and on axis 1 (0 to
    // 2000), which lets the image show which scale was used.
    const int x = qRound(timeAxis()->coordToPixel(10));
    const int y = qRound(valueAxis(0)->coordToPixel(250));
    const int yOwnScale = qRound(valueAxis(1)->coordToPixel(250));
    // A 3x3 neighbourhood absorbs rounding between coordinates and the drawn disc.
    auto blueAround = [&image](int cx, int cy) {
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (isBlue(image.pixel(cx + dx, cy + dy)))
                    return true;
        return false;
    };
    QVERIFY(blueAround(x, y));
    QVERIFY(!blueAround(x, yOwnScale));

    plotter->SetVisibleGraphOnly(1, false);
    const QImage hidden = plot->toPixmap().toImage();
    QVERIFY(!isBlue(hidden.pixel(x, y)));
}

void tst_graph_plotter::pick(Pick what)
{
    switch (what) {
    case Pick::Nothing:
        break;
    case Pick::TimeAxisLine:
        timeAxis()->setSelectedParts(QCPAxis::spAxis);
        break;
    case Pick::TimeAxisTickLabels:
        timeAxis()->setSelectedParts(QCPAxis::spTickLabels);
        break;
    case Pick::TimeAxisAndGraph0:
        timeAxis()->setSelectedParts(QCPAxis::spAxis);
        plot->graph(0)->setSelection(QCPDataSelection(plot->graph(0)->data()->dataRange()));
        break;
    case Pick::Graph0:
        plot->graph(0)->setSelection(QCPDataSelection(QCPDataRange(0, 1)));
        break;
    case Pick::Graph1:
        plot->graph(1)->setSelection(QCPDataSelection(QCPDataRange(0, 1)));
        break;
    case Pick::ValueAxis0Line:
        valueAxis(0)->setSelectedParts(QCPAxis::spAxis);
        break;
    case Pick::ValueAxis0TickLabels:
        valueAxis(0)->setSelectedParts(QCPAxis::spTickLabels);
        break;
    case Pick::XAxis:
        plot->xAxis->setSelectedParts(QCPAxis::spAxis);
        break;
    case Pick::YAxis:
        plot->yAxis->setSelectedParts(QCPAxis::spAxis);
        break;
    case Pick::XAxis2:
        plot->xAxis2->setSelectedParts(QCPAxis::spAxis);
        break;
    case Pick::YAxis2:
        plot->yAxis2->setSelectedParts(QCPAxis::spAxis);
        break;
    }
    // Emitting the plot's signal runs the plotter's selection handling as a user click would.
    emit plot->selectionChangedByUser();
}

void tst_graph_plotter::selectionRules_data()
{
    QTest::addColumn<Pick>("what");
    QTest::addColumn<int>("axisIndex"); // -2: none, -1: time axis, else the value axis
    QTest::addColumn<int>("selectedGraph"); // -1: none
    QTest::addColumn<bool>("axisPicked"); // the operator picked the axis itself, not a graph

    QTest::newRow("time axis line") << Pick::TimeAxisLine << -1 << -1 << true;
    QTest::newRow("time axis tick labels") << Pick::TimeAxisTickLabels << -1 << -1 << true;
    // When the time axis and a graph are both selected, the time axis decides which axis drags and
    // zooms.
    QTest::newRow("time axis wins over graph 0") << Pick::TimeAxisAndGraph0 << -1 << 0 << true;
    QTest::newRow("graph 0") << Pick::Graph0 << 0 << 0 << false;
    QTest::newRow("graph 1") << Pick::Graph1 << 1 << 1 << false;
    // Picking the height axis also selects graph 0, whose data sits on it.
    QTest::newRow("height axis line") << Pick::ValueAxis0Line << 0 << 0 << true;
    QTest::newRow("height axis tick labels") << Pick::ValueAxis0TickLabels << 0 << 0 << true;
    // The default axes never take a selection and give nothing to drag or zoom.
    QTest::newRow("xAxis") << Pick::XAxis << -2 << -1 << false;
    QTest::newRow("yAxis") << Pick::YAxis << -2 << -1 << false;
    QTest::newRow("xAxis2") << Pick::XAxis2 << -2 << -1 << false;
    QTest::newRow("yAxis2") << Pick::YAxis2 << -2 << -1 << false;
    QTest::newRow("nothing") << Pick::Nothing << -2 << -1 << false;
}

void tst_graph_plotter::selectionRules()
{
    QFETCH(Pick, what);
    QFETCH(int, axisIndex);
    QFETCH(int, selectedGraph);
    QFETCH(bool, axisPicked);

    plotter->AddPointAtKey(0, 1, 100);
    plotter->AddPointAtKey(0, 2, 200);
    plotter->AddPointAtKey(1, 1, 50);
    // Ranges the default axes do not show, so taking them over is visible.
    timeAxis()->setRange(3, 23);
    valueAxis(0)->setRange(100, 300);
    valueAxis(1)->setRange(7, 9);
    plot->xAxis->setRange(0, 10);
    plot->yAxis->setRange(0, 10);

    pick(what);

    // Whatever was picked, the plotter leaves no default axis selected.
    for (QCPAxis* axis : { plot->xAxis, plot->xAxis2, plot->yAxis, plot->yAxis2 })
        QCOMPARE(int(axis->selectedParts()), int(QCPAxis::spNone));

    QCPAxisRect* rect = plot->axisRect(0);
    QCPAxis* axis = axisIndex == -1 ? timeAxis() : axisIndex >= 0 ? valueAxis(axisIndex) : nullptr;
    const QList<QCPAxis*> horizontal = axisIndex == -1 ? QList<QCPAxis*> { axis } : QList<QCPAxis*> {};
    const QList<QCPAxis*> vertical = axisIndex >= 0 ? QList<QCPAxis*> { axis } : QList<QCPAxis*> {};
    QCOMPARE(rect->rangeDragAxes(Qt::Horizontal), horizontal);
    QCOMPARE(rect->rangeDragAxes(Qt::Vertical), vertical);
    QCOMPARE(rect->rangeZoomAxes(Qt::Horizontal), horizontal);
    QCOMPARE(rect->rangeZoomAxes(Qt::Vertical), vertical);

    if (axis) {
        const Qt::Orientation orientation = axisIndex == -1 ? Qt::Horizontal : Qt::Vertical;
        QCOMPARE(rect->rangeDrag(), Qt::Orientations(orientation));
        QCOMPARE(rect->rangeZoom(), Qt::Orientations(orientation));
        // A factor of 2 doubles or halves the span per wheel step, as the wheel test shows with 20
        // to 40 s.
        QCOMPARE(rect->rangeZoomFactor(orientation), 2.0);
        QCOMPARE(int(axis->selectedParts()), int(wholeAxis));
        // When the operator picked the axis itself, the default axes of its direction, and the grid
        // with them, take its range.
        QCPAxis* mirror = axisIndex == -1 ? plot->xAxis : plot->yAxis;
        QCPAxis* mirror2 = axisIndex == -1 ? plot->xAxis2 : plot->yAxis2;
        // The default axes take the picked axis's range only when the axis itself was picked;
        // picking a graph leaves them at 0 to 10.
        const QCPRange expected = axisPicked ? axis->range() : QCPRange(0, 10);
        QCOMPARE(describe(mirror->range()), describe(expected));
        QCOMPARE(describe(mirror2->range()), describe(expected));
    } else {
        QCOMPARE(describe(plot->xAxis->range()), describe(QCPRange(0, 10)));
        QCOMPARE(describe(plot->yAxis->range()), describe(QCPRange(0, 10)));
    }
    for (int i = 0; i < 2; ++i)
        QCOMPARE(plot->graph(i)->selected(), i == selectedGraph);
    if (selectedGraph >= 0)
        QCOMPARE(plot->graph(selectedGraph)->selection().span(), plot->graph(selectedGraph)->data()->dataRange());
}

void tst_graph_plotter::selectionGoneStopsDragAndZoom()
{
    pick(Pick::TimeAxisLine);
    // The selection is cleared behind the plotter's back; the emit that follows must then drop
    // every drag and zoom axis.
    timeAxis()->setSelectedParts(QCPAxis::spNone);
    pick(Pick::Nothing);

    QCPAxisRect* rect = plot->axisRect(0);
    QVERIFY(rect->rangeDragAxes(Qt::Horizontal).isEmpty());
    QVERIFY(rect->rangeZoomAxes(Qt::Horizontal).isEmpty());
    QVERIFY(rect->rangeDragAxes(Qt::Vertical).isEmpty());
    QVERIFY(rect->rangeZoomAxes(Qt::Vertical).isEmpty());
    // The orientation of the last selection is kept; with no axes it moves nothing.
    QCOMPARE(rect->rangeDrag(), Qt::Orientations(Qt::Horizontal));
}

void tst_graph_plotter::clickOnTimeAxisSelectsIt()
{
    // A real mouse click needs a shown, exposed window, which is why this suite uses QTEST_MAIN.
    plot->show();
    QVERIFY(QTest::qWaitForWindowExposed(plot.get()));
    plot->replot();
    QCPAxis* time = timeAxis();
    // The time axis sits below the axis rect at its offset, so the click lands on its base line at
    // the 10 s position.
    const QPoint onBaseLine(qRound(time->coordToPixel(10)), time->axisRect()->bottom() + time->offset());

    QTest::mouseClick(plot.get(), Qt::LeftButton, Qt::NoModifier, onBaseLine);

    QCOMPARE(int(time->selectedParts()), int(wholeAxis));
    QCOMPARE(plot->axisRect(0)->rangeDragAxes(Qt::Horizontal), QList<QCPAxis*> { time });
}

void tst_graph_plotter::wheelZoomsOnlyTheSelectedAxis_data()
{
    QTest::addColumn<Pick>("what");
    QTest::addColumn<double>("timeSpan");
    QTest::addColumn<double>("heightSpan");

    // One wheel step zooms only the selected axis by the factor of 2: time 20 to 40 s, height 500
    // to 1000; with nothing selected neither changes.
    QTest::newRow("time axis selected") << Pick::TimeAxisLine << 40.0 << 500.0;
    QTest::newRow("height axis selected") << Pick::ValueAxis0Line << 20.0 << 1000.0;
    QTest::newRow("nothing selected") << Pick::Nothing << 20.0 << 500.0;
}

void tst_graph_plotter::wheelZoomsOnlyTheSelectedAxis()
{
    QFETCH(Pick, what);
    QFETCH(double, timeSpan);
    QFETCH(double, heightSpan);

    plot->replot();
    pick(what);
    const QPointF centre = plot->axisRect(0)->rect().center();
    // An angle delta of 120 is one standard wheel step, sent straight to the plot at the centre of
    // its axis rect.
    QWheelEvent wheel(centre, plot->mapToGlobal(centre.toPoint()), QPoint(), QPoint(0, 120), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(plot.get(), &wheel);

    QCOMPARE(timeAxis()->range().size(), timeSpan);
    QCOMPARE(valueAxis(0)->range().size(), heightSpan);
    QCOMPARE(plot->xAxis->range(), timeAxis()->range());
    if (what == Pick::ValueAxis0Line)
        QCOMPARE(plot->yAxis->range(), valueAxis(0)->range());
}

void tst_graph_plotter::replotRequestsCoalesce()
{
    QCoreApplication::processEvents();
    QSignalSpy replots(plot.get(), &QCustomPlot::afterReplot);
    // Fifty point-and-replot requests arrive before the event loop runs.
    for (int n = 0; n < 50; ++n) {
        nowMs += 100;
        plotter->AddPoint(0, nowMs, n);
        plotter->GraphsReplot();
    }
    // The requests collapse into one queued redraw, and nothing is left pending after it.
    QCOMPARE(replots.size(), 0);
    QCoreApplication::processEvents();
    QCOMPARE(replots.size(), 1);
    QCoreApplication::processEvents();
    QCOMPARE(replots.size(), 1);
}

void tst_graph_plotter::noRedrawWhileTimeAxisSelected()
{
    pick(Pick::TimeAxisLine);
    QCoreApplication::processEvents();
    QSignalSpy replots(plot.get(), &QCustomPlot::afterReplot);
    // Sixty seconds later, with the time axis selected, neither a redraw nor an axis move may
    // happen.
    nowMs += 60'000;
    plotter->AddPoint(0, nowMs, 1);
    plotter->GraphsReplot();
    QCoreApplication::processEvents();
    QCOMPARE(replots.size(), 0);
    QCOMPARE(timeAxis()->range(), QCPRange(0, 20));
}

void tst_graph_plotter::enterTemporaryDirectory()
{
    workDir = std::make_unique<QTemporaryDir>();
    QVERIFY(workDir->isValid());
    previousDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(workDir->path()));
}

QStringList tst_graph_plotter::logFiles() const
{
    // "!!log" is resolved against the current directory, which is why the save tests enter a
    // temporary one first; names are sorted, so the .bin comes before its .txt.
    return QDir("!!log").entryList(QDir::Files, QDir::Name);
}

QByteArray tst_graph_plotter::readFile(const QString& name) const
{
    QFile file(name);
    // A missing file yields a marker text rather than empty bytes, so it cannot pass as an
    // expected empty file.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("cannot open ") + name.toUtf8();
    return file.readAll();
}

void tst_graph_plotter::saveCreatesLogDirectoryAndWritesBothFiles()
{
    enterTemporaryDirectory();
    QVERIFY(!QDir("!!log").exists());
    // File names come from the clock in local time down to the second: year_month_day
    // hour_minute_second followed by _graphs.bin and _graphs.txt, with milliseconds dropped.
    nowMs = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 500), Qt::LocalTime).toMSecsSinceEpoch();
    // The run restarts at this time, so the fixture's keys become nowMs + key * 1000.
    plotter->GraphsClear();
    for (const Point& p : threePlusOne())
        plotter->AddPoint(p.graph, nowMs + p.key * 1000, p.value);

    plotter->on_saveGraphsToFile("Orvel-1M run");

    QCOMPARE(logFiles(), (QStringList { "2024_03_05 14_07_09_graphs.bin", "2024_03_05 14_07_09_graphs.txt" }));
    const QStringList lines = QStringList { "Orvel-1M run", headings() } + threePlusOneDataLines();
    // The text file holds the title, the headings, then one row per point position: row n has the
    // n-th point of each graph, with empty cells where a graph has none.
    QCOMPARE(QString::fromLocal8Bit(readFile("!!log/2024_03_05 14_07_09_graphs.txt")), lines.join('\n') + '\n');
    QCOMPARE(readFile("!!log/2024_03_05 14_07_09_graphs.bin").toHex(), threePlusOneRecords().toHex());
    // Saving leaves the plot alone.
    QCOMPARE(plot->graph(0)->data()->size(), 3);
    QCOMPARE(plot->graph(1)->data()->size(), 1);
}

void tst_graph_plotter::saveOfEmptyPlotWritesHeadingsOnly()
{
    enterTemporaryDirectory();
    plotter->on_saveGraphsToFile("empty");

    const QStringList files = logFiles();
    QCOMPARE(files.size(), 2);
    // Sorted by name, the first file is the empty .bin and the second the .txt with only the title
    // and headings.
    QCOMPARE(readFile("!!log/" + files[0]), QByteArray());
    QCOMPARE(QString::fromLocal8Bit(readFile("!!log/" + files[1])), "empty\n" + headings() + '\n');
}

void tst_graph_plotter::secondSaveInSameSecondReplacesFirst()
{
    enterTemporaryDirectory();
    nowMs = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 100), Qt::LocalTime).toMSecsSinceEpoch();
    plotter->AddPointAtKey(0, 1, 10);
    plotter->on_saveGraphsToFile("first");
    plotter->AddPointAtKey(0, 2, 20);
    nowMs += 800;
    // 100 ms + 800 ms stays within the same second, so the second save reuses the names and
    // overwrites. The .bin then holds 2 records of 12 bytes, as the fixture lays out (index, key,
    // value at 4 bytes each), giving 24.
    plotter->on_saveGraphsToFile("second");

    QCOMPARE(logFiles().size(), 2);
    QCOMPARE(readFile("!!log/2024_03_05 14_07_09_graphs.bin").size(), 24);
    QVERIFY(readFile("!!log/2024_03_05 14_07_09_graphs.txt").startsWith("second\n"));
}

void tst_graph_plotter::saveThenLoadRoundTrips()
{
    enterTemporaryDirectory();
    // 1.0/3 and the other fractions are not exact in single precision, so the round trip shows the
    // rounding.
    const Points points = { { 0, 0.1, 1234.5678 }, { 0, 0.35, 1200.25 }, { 0, 0.6, 1.0 / 3 }, { 1, 0.1, 800.8 },
        { 1, 0.1, 950.1 }, { 7, 599.9, -12.5 }, { 19, 3, 1e6 } };
    for (const Point& p : points)
        plotter->AddPointAtKey(p.graph, p.key, p.value);
    plotter->on_saveGraphsToFile("round trip");
    const QString saved = QDir("!!log").absoluteFilePath(logFiles().first());
    const QByteArray savedBytes = readFile(saved);

    // The clock moves 5 s so that files written later get new names, and a graph 3 point is added
    // that loading must discard.
    nowMs += 5000;
    plotter->AddPointAtKey(3, 1, 1);
    timeAxis()->setRange(100, 120);
    // Loading clears every graph, restarts the run and resets the window to 0 to 20 before it
    // reads the records.
    plotter->on_loadGraphsFromFile(saved);

    // Loading starts a new run and takes every point, rounded to single precision.
    QCOMPARE(timeAxis()->range(), QCPRange(0, 20));
    QVERIFY(plot->graph(3)->data()->isEmpty());
    for (int i : { 0, 1, 7, 19 }) {
        Points expected;
        for (const Point& p : points)
            if (p.graph == i)
                expected.append(p);
        auto data = plot->graph(i)->data();
        QCOMPARE(data->size(), expected.size());
        for (int n = 0; n < expected.size(); ++n) {
            QCOMPARE(data->at(n)->key, double(float(expected[n].key)));
            QCOMPARE(data->at(n)->value, double(float(expected[n].value)));
        }
    }
    // Saving what was loaded gives the same records in the same order.
    nowMs += 5000;
    plotter->on_saveGraphsToFile("again");
    // The clock has moved 10 s since the first save, so a second pair of files appears. Sorted by
    // name, index 2 is the new .bin, and it must equal the first byte for byte.
    QCOMPARE(logFiles().size(), 4);
    QCOMPARE(readFile("!!log/" + logFiles().at(2)).toHex(), savedBytes.toHex());

    // Points added after loading count from the moment of loading.
    plotter->AddPoint(0, nowMs - 5000 + 2000, 5);
    QCOMPARE(plot->graph(0)->data()->size(), 4);
    QCOMPARE(plot->graph(0)->data()->at(3)->key, 2.0);
}

void tst_graph_plotter::loadTakesValidRecordsOnly_data()
{
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QVector<int>>("pointsPerGraph");

    // Even a missing file clears the points added before the load, so every graph ends empty.
    QTest::newRow("missing file loads nothing") << false << QByteArray() << QVector<int> {};
    QTest::newRow("empty file loads nothing") << true << QByteArray() << QVector<int> {};
    // Per the expected counts, graph 0 and graph 2 get one point each, while the record with a bad
    // index and the incomplete tail add nothing.
    QTest::newRow("bad graph index and partial record") << true
                                                        << QByteArray::fromHex("00000000 0000003f 0000c842"
                                                                               "14000000 0000403f 00007a43"
                                                                               "02000000 0000803f 0080ca42"
                                                                               "feffffff 0000c03f 000000c0"
                                                                               "00000000 0000803f 0080")
                                                        << QVector<int> { 1, 0, 1 };
}

void tst_graph_plotter::loadTakesValidRecordsOnly()
{
    QFETCH(bool, fileExists);
    QFETCH(QByteArray, bytes);
    QFETCH(QVector<int>, pointsPerGraph);

    QTemporaryDir dir;
    const QString name = dir.filePath("run_graphs.bin");
    if (fileExists) {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // These points must not survive the load in any row.
    plotter->AddPointAtKey(0, 1, 1);
    plotter->AddPointAtKey(2, 1, 1);

    plotter->on_loadGraphsFromFile(name);

    // Padding with zeros to 20 graphs means every graph not listed must end empty.
    pointsPerGraph.resize(graph_plotter::graphCount);
    for (int i = 0; i < graph_plotter::graphCount; ++i)
        QCOMPARE(plot->graph(i)->data()->size(), pointsPerGraph[i]);
}

// QTEST_MAIN creates a full QApplication, which the widget, the pixmaps and the mouse click need.
QTEST_MAIN(tst_graph_plotter)
#include "tst_graph_plotter.moc"
