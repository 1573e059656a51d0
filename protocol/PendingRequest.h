#pragma once

#include <QByteArray>
#include <QString>

// One request waiting for the line while another transaction waits for its answer.
struct PendingRequest {
    QByteArray packet;
    int ackId = 0;
    QString message;
    QString okMessage;
    int timeoutMs = 0;
};
