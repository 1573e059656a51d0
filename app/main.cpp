#include "AppOptions.h"
#include "MainWindow.h"

#include <QApplication>
#include <QSettings>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("orvel"), QStringLiteral("orvel-tool"));
    AppOptions options;
    QString error;
    if (!AppOptions::parse(app.arguments(), &settings, &options, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    MainWindow window;
    window.setProgrammingKey(options.programmingKey);
    window.setReplaySpeed(options.replaySpeed);
    window.show();
    if (!options.replayPath.isEmpty())
        window.playRecording(options.replayPath);
    return app.exec();
}
