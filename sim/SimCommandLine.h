#pragma once

#include "SimConfig.h"

#include <QString>
#include <QStringList>

// The command line of orvel-sim.
class SimCommandLine {
public:
    enum class Outcome { Run, Help, Error };

    // `arguments` starts with the program name. For Help, `text` is the help text; for Error, the reason.
    static Outcome parse(const QStringList& arguments, SimConfig* config, QString* text);
};
