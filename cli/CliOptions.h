#pragma once

#include "CliCommand.h"

#include <QString>
#include <QStringList>

// The command line of orvelctl: options may stand anywhere, "--name value" or "--name=value",
// and "--" ends them.
class CliOptions {
public:
    // `arguments` without the program name. False with the reason in `error` on wrong usage.
    static bool parse(const QStringList& arguments, CliCommand* command, QString* error);

    static QString usage();
    static QString helpText();
};
