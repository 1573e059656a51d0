#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

// The tool's end of the simulator's port: opened by path in raw mode, as a serial port would be.
class PortClient {
public:
    explicit PortClient(const QString& path)
    {
        fd_ = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0)
            return;
        termios tio {};
        ::tcgetattr(fd_, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(fd_, TCSANOW, &tio);
        ::tcflush(fd_, TCIOFLUSH); // as the tool clears the port after opening
    }
    ~PortClient()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    PortClient(const PortClient&) = delete;
    PortClient& operator=(const PortClient&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    bool write(const QByteArray& bytes)
    {
        return ::write(fd_, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }

    // Reads until `needle` has come (returns everything read, needle included) or timeoutMs passed.
    QByteArray readUntil(const QByteArray& needle, int timeoutMs = 5000)
    {
        QByteArray bytes;
        QElapsedTimer timer;
        timer.start();
        while (!bytes.contains(needle)) {
            const int left = timeoutMs - int(timer.elapsed());
            if (left <= 0)
                break;
            pollfd pfd { fd_, POLLIN, 0 };
            if (::poll(&pfd, 1, left) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n > 0)
                bytes.append(buffer, int(n));
        }
        return bytes;
    }

    // Everything that comes within timeoutMs.
    QByteArray readFor(int timeoutMs) { return readUntil(QByteArray(1, '\0') + "never", timeoutMs); }

private:
    int fd_ = -1;
};
