#include "CliCommand.h"
#include "CliOptions.h"
#include "CliRunner.h"
#include "ConsoleStream.h"
#include "ExitCode.h"
#include "InterfaceLanguage.h"
#include "TerminationSignals.h"

#include <QCoreApplication>

#include <csignal>
#include <unistd.h>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // A reader that goes away shows as a write error, so that the port is still closed properly.
    std::signal(SIGPIPE, SIG_IGN);
    ConsoleStream out(STDOUT_FILENO);
    ConsoleStream err(STDERR_FILENO);

    CliCommand command;
    QString error;
    if (!CliOptions::parse(app.arguments().mid(1), &command, &error)) {
        err.write(QStringLiteral("orvelctl: %1\n").arg(error) + CliOptions::usage()
            + QStringLiteral("Try 'orvelctl --help' for more.\n"));
        return ExitCode::kUsage;
    }

    // The client's log lines follow the window's language rule; orvelctl's own texts are English.
    InterfaceLanguage::install(command.language.value_or(InterfaceLanguage::fromSystem()));

    CliRunner runner(command, &out, &err);
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &runner, [&runner](int) {
        // A second Ctrl-C ends the process at once.
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        runner.interrupt();
    });
    return runner.run();
}
