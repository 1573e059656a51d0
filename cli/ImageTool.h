#pragma once

#include <QString>

// "image check" and "image make": firmware image files without a sensor, with the same check
// as the update's.
class ImageTool {
public:
    struct Outcome {
        int exitCode;
        QString text; // the result for standard output, or the reason of the failure
    };

    static Outcome check(const QString& path);
    // OUT = RAW followed by its two checksum words.
    static Outcome make(const QString& rawPath, const QString& outPath);

    static QString hexWord(quint32 word);
};
