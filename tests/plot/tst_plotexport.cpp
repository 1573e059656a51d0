// The plot's export: the visible plot as PNG and PDF, the points of the graphs shown as CSV, and the
// context menu that leads there through a file dialog.
#include "PlotExport.h"
#include "graph_plotter.h"

#include <QtTest>

#include <QFileDialog>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <qcustomplot.h>

#include <memory>

Q_DECLARE_METATYPE(PlotExport::Format)

namespace {

// Fixed start time returned by the plotter's clock; points are keyed in milliseconds from it, so
// runStartMs + 250 * i appears in the CSV as 0.250 * i seconds.
constexpr qint64 runStartMs = 1'700'000'000'000;

// Returns an empty array when the file cannot be opened, so checks fail on the content instead of
// on the open.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList csvRows(const QString& path)
{
    // The file ends with a line feed, which split leaves as a final empty element; dropping it
    // leaves one entry per CSV row.
    QStringList lines = QString::fromUtf8(readAll(path)).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

class tst_PlotExport : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void writesFormat_data();
    void writesFormat();
    void csvHoldsThePointsDrawn();
    void unwritableFileSaysWhy_data();
    void unwritableFileSaysWhy();
    void contextMenuSavesTheChosenFile();

private:
    std::unique_ptr<QCustomPlot> plot;
    std::unique_ptr<graph_plotter> plotter;
    PlotExport* exporter = nullptr;
    // Created once for the test object, so every test writes its files into the same temporary
    // folder.
    QTemporaryDir dir;
};

// Five heights and three objects, the objects hidden as after the window's start.
void tst_PlotExport::init()
{
    plot = std::make_unique<QCustomPlot>();
    plot->resize(640, 400);
    plotter = std::make_unique<graph_plotter>();
    // A fixed clock makes the exported times independent of when the test runs.
    plotter->setClock([] { return runStartMs; });
    plotter->SetPlot(plot.get());
    plotter->setGraphName(0, "Высота");
    plotter->setGraphName(1, "Объекты");
    for (int i = 0; i < 5; ++i)
        plotter->AddPoint(0, double(runStartMs + 250 * i), 100.5 + i);
    for (int i = 0; i < 3; ++i)
        plotter->AddPoint(1, double(runStartMs + 1000), 300 + i);
    plotter->GraphsReplot();
    exporter = new PlotExport(plot.get());
    plot->show();
    // The window must be exposed before its pixels are grabbed or its context menu is opened.
    QVERIFY(QTest::qWaitForWindowExposed(plot.get()));
}

void tst_PlotExport::cleanup()
{
    // The plotter holds the plot's pointer, so it is released first and never outlives the plot.
    plotter.reset();
    plot.reset();
}

void tst_PlotExport::writesFormat_data()
{
    QTest::addColumn<PlotExport::Format>("format");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("start");
    // Each format is recognised by its first bytes: the PNG signature, the PDF header and the CSV
    // heading row.
    QTest::newRow("PNG") << PlotExport::Format::Png << "plot.png" << QByteArray("\x89PNG\r\n\x1a\n");
    QTest::newRow("PDF") << PlotExport::Format::Pdf << "plot.pdf" << QByteArray("%PDF-");
    QTest::newRow("CSV") << PlotExport::Format::Csv << "plot.csv" << QByteArray("graph,time_s,value\n");
}

void tst_PlotExport::writesFormat()
{
    QFETCH(PlotExport::Format, format);
    QFETCH(QString, name);
    QFETCH(QByteArray, start);
    const QString path = dir.filePath(name);
    QString error;
    QVERIFY2(exporter->save(format, path, &error), qPrintable(error));
    QVERIFY(readAll(path).startsWith(start));
    if (format == PlotExport::Format::Png) {
        const QImage image(path);
        QCOMPARE(image.size(), plot->size());
        // The saved PNG must match a fresh render of the plot pixel for pixel; converting the
        // render to the file's format keeps the pixel format out of the comparison.
        QCOMPARE(image, plot->toPixmap().toImage().convertToFormat(image.format()));
    }
}

void tst_PlotExport::csvHoldsThePointsDrawn()
{
    const QString path = dir.filePath("points.csv");
    QString error;
    QVERIFY2(exporter->save(PlotExport::Format::Csv, path, &error), qPrintable(error));
    // At first only the five heights are drawn, so the objects graph gives no rows.
    QCOMPARE(csvRows(path),
        (QStringList { "graph,time_s,value", "Высота,0.000,100.5", "Высота,0.250,101.5", "Высота,0.500,102.5",
            "Высота,0.750,103.5", "Высота,1.000,104.5" }));

    // After this call graph 1 is written too, so the file holds the heading, the five heights and
    // the three objects, all at 1.000 s.
    plotter->SetVisibleGraphOnly(1, true);
    QVERIFY2(exporter->save(PlotExport::Format::Csv, path, &error), qPrintable(error));
    const QStringList rows = csvRows(path);
    QCOMPARE(rows.size(), 1 + 5 + 3);
    QCOMPARE(rows.filter(QRegularExpression("^Объекты,1.000,30[012]$")).size(), 3);
}

void tst_PlotExport::unwritableFileSaysWhy_data()
{
    QTest::addColumn<PlotExport::Format>("format");
    QTest::newRow("PNG") << PlotExport::Format::Png;
    QTest::newRow("PDF") << PlotExport::Format::Pdf;
    QTest::newRow("CSV") << PlotExport::Format::Csv;
}

void tst_PlotExport::unwritableFileSaysWhy()
{
    QFETCH(PlotExport::Format, format);
    // The folder does not exist, so each format must fail to create its file.
    const QString path = dir.filePath("no-such-folder/plot");
    QString error;
    QVERIFY(!exporter->save(format, path, &error));
    // The error text must carry the system's reason, and no partial file may be left behind.
    QVERIFY2(error.contains("No such file or directory"), qPrintable(error));
    QVERIFY(!QFile::exists(path));
}

void tst_PlotExport::contextMenuSavesTheChosenFile()
{
    QSignalSpy saved(exporter, &PlotExport::saved);
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(100, 100));
    // A right click at (100, 100) should pop up the export menu, which is then found by its object
    // name.
    QApplication::sendEvent(plot.get(), &rightClick);
    auto* menu = plot->findChild<QMenu*>("menu_plotExport");
    QVERIFY(menu);
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(menu->actions().size(), 3);
    // The actions are ordered PNG, PDF, CSV, so index 2 picks CSV; the menu is then hidden by
    // hand.
    menu->actions().at(2)->trigger(); // CSV
    menu->hide();

    auto* dialog = plot->findChild<QFileDialog*>("fileDialog_plotExport");
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
    const QString path = dir.filePath("chosen.csv");
    dialog->selectFile(path);
    // Accepting the dialog with a chosen path should save once and emit saved with that path.
    static_cast<QDialog*>(dialog)->accept();
    QTRY_COMPARE(saved.count(), 1);
    QCOMPARE(saved.first().first().toString(), path);
    // The objects graph is still hidden as at start, so only the heading and the five heights are
    // written.
    QCOMPARE(csvRows(path).size(), 1 + 5);
}

// QTEST_MAIN builds a QApplication, which the widgets, the menu and the file dialog need.
QTEST_MAIN(tst_PlotExport)
#include "tst_plotexport.moc"
