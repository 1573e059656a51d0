#include "ToolVersion.h"

// Generated at every build from the project's version and the git commit.
#include "orvel_version.h"

QString ToolVersion::text()
{
    return QStringLiteral(ORVEL_VERSION);
}

QString ToolVersion::line(const QString& program)
{
    return QStringLiteral("%1 %2\n").arg(program, text());
}
