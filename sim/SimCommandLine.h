#pragma once

#include "SimConfig.h"

#include <QString>
#include <QStringList>

// The command line of orvel-sim.
class SimCommandLine {
public:
    enum class Outcome { Run, Help, Version, Error };

    // `arguments` starts with the program name. For Help and Version, `text` is what to print; for Error,
    // the reason.
    static Outcome parse(const QStringList& arguments, SimConfig* config, QString* text);
};
