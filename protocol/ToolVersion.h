#pragma once

#include <QString>

// The version of this build, the same for the window, orvelctl and orvel-sim: the release, with the
// commit appended for a build between releases.
class ToolVersion {
public:
    static QString text();
    // What --version prints: "PROGRAM VERSION" and a newline.
    static QString line(const QString& program);
};
