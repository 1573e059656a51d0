// Takes a picture of the main window at work, for the documentation: connects it to a port (a running
// simulator, say) the way an operator would, reads all settings, waits, and saves the window as PNG.
#include "InterfaceLanguage.h"
#include "MainWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QTabWidget>
#include <QTimer>

#include <qcustomplot.h>

#include <cstdio>

namespace {
// Finds a child by object name and stops the program with qFatal when it is absent, so a renamed
// widget fails loudly instead of producing a wrong picture.
template <typename T> T* widget(MainWindow& window, const char* name)
{
    T* found = window.findChild<T*>(QLatin1String(name));
    if (!found)
        qFatal("the window has no %s", name);
    return found;
}

// Zooms the height axis out to the points drawn, as the operator would with the mouse wheel: its
// start range of 0 to 500 cm shows only the lowest heights.
void fitHeightAxis(QCustomPlot* plot)
{
    QCPRange span;
    bool any = false;
    // Merges the value ranges of the visible graphs that have points; hidden or empty graphs do
    // not widen the span.
    for (int i = 0; i < plot->graphCount(); ++i) {
        bool found = false;
        const QCPRange range = plot->graph(i)->getValueRange(found);
        if (!found || !plot->graph(i)->visible())
            continue;
        span = any ? QCPRange(qMin(span.lower, range.lower), qMax(span.upper, range.upper)) : range;
        any = true;
    }
    if (!any)
        return;
    // Pads by 5% of the span, at least 1, so a flat line still gets room, and never goes below 0.
    // Heights from 100 to 300 give a range of 90 to 310, set on graph 0's value axis.
    const double margin = qMax(1.0, 0.05 * span.size());
    plot->graph(0)->valueAxis()->setRange(qMax(0.0, span.lower - margin), span.upper + margin);
    plot->replot();
}
}

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Connects the Orvel-1M main window to PORT, reads all settings and saves a "
                                     "picture of the window after a few seconds.");
    parser.addHelpOption();
    const QCommandLineOption port("port", "Serial port to connect to, e.g. the one orvel-sim printed.", "PORT");
    const QCommandLineOption out("out", "PNG file to write.", "FILE");
    const QCommandLineOption seconds("seconds", "How long the window runs before the picture (default 5).", "S", "5");
    const QCommandLineOption tab("tab", "Tab to show: 0 settings, 1 plot (default 0).", "N", "0");
    const QCommandLineOption objects("objects", "Tick \"Отображать\", so that the objects are plotted too.");
    const QCommandLineOption fitPlot("fit-plot", "Zoom the height axis out to the points drawn before the picture.");
    const QCommandLineOption lang("lang", "The window's language: en or ru (default ru).", "LANG", "ru");
    parser.addOptions({ port, out, seconds, tab, objects, fitPlot, lang });
    parser.process(app);
    bool secondsOk = false, tabOk = false;
    const double waitSeconds = parser.value(seconds).toDouble(&secondsOk);
    const int tabIndex = parser.value(tab).toInt(&tabOk);
    const std::optional<InterfaceLanguage::Language> language = InterfaceLanguage::fromCode(parser.value(lang));
    // A missing port or output, an unreadable or negative wait, an unreadable tab number or an
    // unknown language prints the help and exits with 2.
    if (!parser.isSet(port) || !parser.isSet(out) || !secondsOk || waitSeconds < 0 || !tabOk || !language) {
        std::fprintf(stderr, "%s\n", qPrintable(parser.helpText()));
        return 2;
    }
    InterfaceLanguage::install(*language);
    InterfaceLanguage::installQtTranslation(*language);

    MainWindow window;
    window.show();
    // Drives the window through its own widgets in an operator's order: tab, port text, connect,
    // then reading all settings.
    widget<QTabWidget>(window, "tabWidget")->setCurrentIndex(tabIndex);
    widget<QComboBox>(window, "comboBox_com_list")->setEditText(parser.value(port));
    widget<QAbstractButton>(window, "toolButton_connect")->click();
    widget<QAbstractButton>(window, "pushButton_GetAllSettings")->click();
    if (parser.isSet(objects))
        widget<QAbstractButton>(window, "checkBox_dispObjs")->click();

    int status = 0;
    // The picture is taken from the event loop after the wait, so answers can arrive meanwhile.
    // status is captured by reference and returned after exec ends.
    QTimer::singleShot(int(waitSeconds * 1000), &window, [&] {
        if (parser.isSet(fitPlot))
            fitHeightAxis(widget<QCustomPlot>(window, "widget_plot"));
        const QString file = parser.value(out);
        // grab() renders the widget itself rather than the screen, so windows lying over it do not
        // appear in the picture.
        if (window.grab().save(file, "PNG")) {
            std::printf("%s\n", qPrintable(file));
        } else {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            status = 1;
        }
        app.quit();
    });
    app.exec();
    return status;
}
