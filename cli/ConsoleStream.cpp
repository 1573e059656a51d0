/*
 * Wraps one file descriptor for console output. The constructor decides once whether it is a
 * terminal and whether colour is allowed. writeBytes() loops until every byte is written or a
 * write fails. hold() gathers small pieces into one buffer that flush() writes in a single call.
 * The failure flag is never cleared, so after the first failed write every later write and flush
 * writes nothing.
 */
#include "ConsoleStream.h"

#include <cstdlib>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int kDefaultColumns = 80;
constexpr int kHeldBlockBytes = 64 * 1024;
}

ConsoleStream::ConsoleStream(int fd)
    : fd_(fd)
    , terminal_(::isatty(fd) == 1)
    , colours_(terminal_ && std::getenv("NO_COLOR") == nullptr)
{
}

bool ConsoleStream::sameTerminalAs(const ConsoleStream& other) const
{
    // Two streams share a terminal only when both are terminals; with a width override set by a
    // test they count as one, otherwise their device numbers must match.
    if (!terminal_ || !other.terminal_)
        return false;
    if (columnsOverride_ > 0 || other.columnsOverride_ > 0)
        return true;
    struct stat mine { };
    struct stat theirs { };
    return ::fstat(fd_, &mine) == 0 && ::fstat(other.fd_, &theirs) == 0 && mine.st_rdev == theirs.st_rdev;
}

int ConsoleStream::columns() const
{
    if (columnsOverride_ > 0)
        return columnsOverride_;
    winsize size {};
    if (::ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return kDefaultColumns;
}

void ConsoleStream::writeBytes(const QByteArray& bytes)
{
    qint64 done = 0;
    while (!failed_ && done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.constData() + done, size_t(bytes.size() - done));
        // A write cut short by a signal is simply tried again from the same offset.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            failed_ = true;
            // A write that returns zero is recorded as EIO, so readerGone() stays false for it.
            errno_ = n < 0 ? errno : EIO;
        } else
            done += n;
    }
}

void ConsoleStream::hold(const QByteArray& bytes)
{
    held_ += bytes;
    if (held_.size() >= kHeldBlockBytes)
        flush();
}

void ConsoleStream::flush()
{
    if (held_.isEmpty())
        return;
    writeBytes(held_);
    // resize(0) empties the buffer without giving back its memory.
    held_.resize(0); // keeps the block for the next ones
}

void ConsoleStream::setTerminal(bool terminal, bool colours, int columns)
{
    terminal_ = terminal;
    colours_ = colours;
    columnsOverride_ = columns;
}
