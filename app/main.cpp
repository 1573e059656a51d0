#include "AppOptions.h"
#include "MainWindow.h"
#include "ToolVersion.h"

#include <QApplication>
#include <QSettings>

#include <cstdio>

int main(int argc, char* argv[])
{
    QStringList arguments;
    for (int k = 0; k < argc; ++k)
        arguments << QString::fromLocal8Bit(argv[k]);
    if (AppOptions::asksForVersion(arguments)) {
        std::fputs(qPrintable(ToolVersion::line(QStringLiteral("orvel-tool"))), stdout);
        return 0;
    }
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
    window.show();
    return app.exec();
}
