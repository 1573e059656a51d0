/*
 * Points a ConsoleStream at a pipe's write end so a test reads back what was written; take drains
 * the non-blocking read end and stops when read finds nothing rather than waiting.
 */
#pragma once

#include "ConsoleStream.h"

#include <QByteArray>

#include <fcntl.h>
#include <unistd.h>

// A ConsoleStream whose bytes a test reads back through a pipe.
class PipeCapture {
public:
    // fds_ is declared before stream_, so it already holds -1 when pipe runs; if pipe or fcntl
    // fails the stream gets -1.
    PipeCapture()
        : stream_((::pipe(fds_) == 0 && ::fcntl(fds_[0], F_SETFL, O_NONBLOCK) == 0) ? fds_[1] : -1)
    {
    }
    ~PipeCapture()
    {
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    PipeCapture(const PipeCapture&) = delete;
    PipeCapture& operator=(const PipeCapture&) = delete;

    ConsoleStream* stream() { return &stream_; }
    QByteArray take()
    {
        QByteArray out;
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(fds_[0], buffer, sizeof buffer)) > 0)
            out.append(buffer, int(n));
        return out;
    }

private:
    int fds_[2] = { -1, -1 };
    ConsoleStream stream_;
};
