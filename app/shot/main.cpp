// Takes a picture of the main window at work, for the documentation: connects it to a port (a running
// simulator, say) the way an operator would, reads all settings, waits, and saves the window as PNG.
#include "MainWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>

namespace {
template <typename T> T* widget(MainWindow& window, const char* name)
{
    T* found = window.findChild<T*>(QLatin1String(name));
    if (!found)
        qFatal("the window has no %s", name);
    return found;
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
    parser.addOptions({ port, out, seconds, tab });
    parser.process(app);
    bool secondsOk = false, tabOk = false;
    const double waitSeconds = parser.value(seconds).toDouble(&secondsOk);
    const int tabIndex = parser.value(tab).toInt(&tabOk);
    if (!parser.isSet(port) || !parser.isSet(out) || !secondsOk || waitSeconds < 0 || !tabOk) {
        std::fprintf(stderr, "%s\n", qPrintable(parser.helpText()));
        return 2;
    }

    MainWindow window;
    window.show();
    widget<QTabWidget>(window, "tabWidget")->setCurrentIndex(tabIndex);
    widget<QComboBox>(window, "comboBox_com_list")->setEditText(parser.value(port));
    widget<QAbstractButton>(window, "toolButton_connect")->click();
    widget<QAbstractButton>(window, "pushButton_GetAllSettings")->click();

    int status = 0;
    QTimer::singleShot(int(waitSeconds * 1000), &window, [&] {
        const QString file = parser.value(out);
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
