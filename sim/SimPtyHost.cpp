/*
 * Serves the simulator over a pseudo-terminal. open creates the pair and makes it raw and
 * non-blocking; start, which needs a successful open, adds a read notifier and the reader check.
 * Each read hands the tool's bytes to the simulator stamped with the clock's time, then pumps.
 * pump writes the output that is due, forwards notices and re-arms a single-shot timer for the
 * simulator's next due time, so output flows both on input and on time. checkReader flushes the
 * slave's queue when no one drains it.
 */
#include "SimPtyHost.h"

#include "SensorSimulator.h"
#include "SimClock.h"

#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {
constexpr int kReadChunk = 4096;
// Caps one wakeup at 64 KiB read in 4 KiB chunks; any bytes left stay in the terminal for the next
// wakeup.
constexpr int kMaxReadPerWake = 64 * 1024;
constexpr int kReaderCheckMs = 2000;
constexpr int kStaleQueueBytes = 1024;

// Read-modify-write of descriptor flags; a failed read of the flags leaves them unchanged.
void setFlag(int fd, int getCommand, int setCommand, int flag)
{
    const int flags = ::fcntl(fd, getCommand);
    if (flags >= 0)
        ::fcntl(fd, setCommand, flags | flag);
}
}

SimPtyHost::SimPtyHost(SensorSimulator* simulator, const SimClock* clock, QObject* parent)
    : QObject(parent)
    , simulator_(simulator)
    , clock_(clock)
{
    dueTimer_.setSingleShot(true);
    dueTimer_.setTimerType(Qt::PreciseTimer);
    connect(&dueTimer_, &QTimer::timeout, this, &SimPtyHost::pump);
    readerTimer_.setInterval(kReaderCheckMs);
    connect(&readerTimer_, &QTimer::timeout, this, &SimPtyHost::checkReader);
}

SimPtyHost::~SimPtyHost()
{
    delete readNotifier_;
    if (master_ >= 0)
        ::close(master_);
    if (slave_ >= 0)
        ::close(slave_);
}

bool SimPtyHost::open(QString* error)
{
    char name[256] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
        *error = QStringLiteral("cannot open a pseudo-terminal: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        // Both are reset to -1 so the destructor closes nothing.
        master_ = slave_ = -1;
        return false;
    }
    // Raw, so that bytes pass unchanged and nothing is echoed back before the tool configures the port.
    termios tio {};
    ::tcgetattr(slave_, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave_, TCSANOW, &tio);
    // With a non-blocking master, reads and writes return at once, so readFromTool's loop stops
    // when the queue is empty and writeToTool stops when the buffer is full.
    setFlag(master_, F_GETFL, F_SETFL, O_NONBLOCK);
    setFlag(master_, F_GETFD, F_SETFD, FD_CLOEXEC);
    // Close-on-exec keeps both descriptors out of any child process.
    setFlag(slave_, F_GETFD, F_SETFD, FD_CLOEXEC);
    portName_ = QString::fromLocal8Bit(name);
    return true;
}

void SimPtyHost::start()
{
    // Watches master_, which is only valid after open succeeded.
    readNotifier_ = new QSocketNotifier(master_, QSocketNotifier::Read);
    connect(readNotifier_, &QSocketNotifier::activated, this, &SimPtyHost::readFromTool);
    readerTimer_.start();
    // The first pump sends whatever is already due and arms the timer.
    pump();
}

void SimPtyHost::readFromTool()
{
    QByteArray bytes;
    char buffer[kReadChunk];
    while (bytes.size() < kMaxReadPerWake) {
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        // 0, or -1 with EAGAIN on the non-blocking master, ends the drain.
        if (n <= 0)
            break;
        bytes.append(buffer, int(n));
    }
    if (!bytes.isEmpty())
        simulator_->receive(bytes, clock_->nowUs());
    pump();
}

void SimPtyHost::pump()
{
    const qint64 nowUs = clock_->nowUs();
    writeToTool(simulator_->takeOutput(nowUs));
    for (const QString& text : simulator_->takeNotices())
        emit notice(text);
    // Works the same whether pump runs from the timer or from a read.
    SimClock::runUntil(&dueTimer_, simulator_->nextDueUs(), nowUs);
}

void SimPtyHost::writeToTool(const QByteArray& bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.constData() + done, size_t(bytes.size() - done));
        // An interrupted write is retried rather than counted as full.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // the terminal's buffer is full: nobody reads
        done += n;
    }
    // The unwritten rest is dropped rather than kept for later, and added to the count.
    bytesDiscarded_ += bytes.size() - done;
}

void SimPtyHost::checkReader()
{
    int waiting = 0;
    // On the slave, TIOCINQ gives the bytes written to the master that the tool has not read yet.
    // Two checks 2 s apart must both find 1024 bytes or more, so a reader that was merely busy
    // during one check keeps its data.
    if (::ioctl(slave_, TIOCINQ, &waiting) != 0)
        return;
    // A reading tool takes every line within milliseconds; a queue that stays long is nobody's.
    if (waiting >= kStaleQueueBytes && lastInputQueue_ >= kStaleQueueBytes) {
        // Stale frames would reach the next reader as if new; a lock left by a crashed reader would
        // keep it out.
        ::tcflush(slave_, TCIFLUSH);
        ::ioctl(slave_, TIOCNXCL);
        bytesDiscarded_ += waiting;
        // After the flush the queue counts as empty, so the next check needs two long readings
        // again.
        waiting = 0;
    }
    // Remembered for the next check's two-in-a-row test.
    lastInputQueue_ = waiting;
}
