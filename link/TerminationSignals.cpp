/*
 * Routes SIGINT, SIGTERM and SIGHUP through a non-blocking socket pair. The handler writes the
 * signal number as one byte into one end, and a QSocketNotifier on the other end wakes the event
 * loop, where readSignal emits it as received. The pair's descriptors are file-scope state shared
 * by every instance.
 */
#include "TerminationSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int pipeFds[2] = { -1, -1 };
const int kHandled[] = { SIGINT, SIGTERM, SIGHUP };

void onSignal(int signalNumber)
{
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Only async-signal-safe calls here; a full socket means a quit is already on its way.
    [[maybe_unused]] const ssize_t written = ::write(pipeFds[0], &byte, 1);
}
}

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent)
{
    // On failure the notifier stays null, isValid reports false and no handler is installed.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipeFds) != 0)
        return;
    notifier_ = new QSocketNotifier(pipeFds[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::readSignal);
    struct sigaction action { };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART keeps system calls interrupted by one of these signals from failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : kHandled)
        ::sigaction(signalNumber, &action, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    // Handlers go back to the default before the descriptors close, so the handler never writes to
    // a closed descriptor.
    for (const int signalNumber : kHandled)
        ::signal(signalNumber, SIG_DFL);
    delete notifier_;
    for (int& fd : pipeFds) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void TerminationSignals::readSignal()
{
    unsigned char byte = 0;
    // Drains every pending byte, since several signals can arrive before the notifier fires; the
    // non-blocking read ends the loop once the socket is empty.
    while (::read(pipeFds[1], &byte, 1) == 1)
        emit received(byte);
}
