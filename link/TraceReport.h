#pragma once

#include "CandumpReader.h"

#include <QMetaType>
#include <QString>

// How the play of a recorded trace went: it could not start, or it ended (the link is closed then).
struct TraceReport {
    enum class Outcome {
        Played, // to the end of the file
        CannotOpen, // `error` says why
        Empty,
        Vanished, // the file was removed or cut short while it played
        ReadFailed, // `error` says why
    };

    Outcome outcome = Outcome::Played;
    QString path;
    QString error;
    qint64 framesPlayed = 0;
    // The lines read so far: skipped and malformed ones.
    CandumpReader::Counts lines;
};

Q_DECLARE_METATYPE(TraceReport)
