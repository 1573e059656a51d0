#pragma once

#include "CanPacket.h"

#include <QString>

// One request for the line: the frame, the class of the answer it waits for, the step message
// logged when it goes out, the success mark appended when it is answered, and the wait per attempt.
struct PendingRequest {
    CanPacket frame;
    int answerClass = 0;
    QString message;
    QString okMessage;
    int timeoutMs = 0;
    // A probe asks once, and only an answer from the address it asked counts: silence means that
    // nobody is there, not a device to give up on.
    bool probe = false;
};
