/*
 * Starts the tool. It answers a version request before any application object exists, parses the
 * options against the settings file, installs the interface language, then hands the remembered
 * settings and options to the main window.
 */
#include "AppOptions.h"
#include "InterfaceLanguage.h"
#include "MainWindow.h"
#include "ToolVersion.h"
#include "WindowSettings.h"

#include <QApplication>
#include <QSettings>

#include <cstdio>

int main(int argc, char* argv[])
{
    QStringList arguments;
    for (int k = 0; k < argc; ++k)
        arguments << QString::fromLocal8Bit(argv[k]);
    // Checked on the raw arguments before QApplication is built, so printing the version creates
    // no application.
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
    const InterfaceLanguage::Language language = options.language.value_or(InterfaceLanguage::fromSystem());
    // A missing translation is reported on stderr but does not stop the start.
    if (!InterfaceLanguage::install(language))
        std::fprintf(
            stderr, "orvel-tool: the translation for %s is missing\n", qPrintable(InterfaceLanguage::code(language)));
    InterfaceLanguage::installQtTranslation(language);

    WindowSettings remembered(&settings);
    // A key given on the command line is also stored for later runs; the window receives
    // options.programmingKey whether or not one was given.
    if (options.programmingKeyGiven)
        remembered.setProgrammingKey(options.programmingKey);
    MainWindow window;
    window.setProgrammingKey(options.programmingKey);
    window.useSettings(&remembered);
    window.setReplaySpeed(options.replaySpeed);
    window.show();
    if (!options.replayPath.isEmpty())
        window.playRecording(options.replayPath);
    return app.exec();
}
