/*
 * Plays a candump file through the link interface. open() checks and opens the file, and
 * activate() starts play() on a later pass. play() hands frames on in chunks, each followed by
 * receiveEnded() and an echo probe; each echo lowers chunksOut_ and calls play() again. When no
 * frame is due yet, a single-shot precise timer wakes play() instead. readAhead() refills queue_
 * one block at a time, and end() or fail() reports a TraceReport.
 */
#include "ReplayLink.h"

#include "MainThreadEcho.h"
#include "SlcanCodec.h"

#include <QFileInfo>
#include <QTimer>

#include <cmath>

namespace {
const QString kPrefix = QStringLiteral("replay:");
}

bool ReplayLink::isReplayName(const QString& portName)
{
    return portName.startsWith(kPrefix);
}

QString ReplayLink::replayName(const QString& path)
{
    return kPrefix + path;
}

ReplayLink::ReplayLink(double speed, QObject* parent)
    : FrameLink(parent)
    , speed_(speed)
    , nextDue_(new QTimer(this))
{
    nextDue_->setSingleShot(true);
    nextDue_->setTimerType(Qt::PreciseTimer);
    connect(nextDue_, &QTimer::timeout, this, &ReplayLink::play);
}

bool ReplayLink::open(const QString& portName, int)
{
    if (file_.isOpen()) {
        emit logWarning(tr("the recording %1 is already playing").arg(path_));
        return false;
    }
    portName_ = portName;
    path_ = portName.mid(kPrefix.size());
    // "replay:" with nothing after it leaves an empty path, reported as CannotOpen before any file
    // is touched.
    if (path_.isEmpty()) {
        fail(TraceReport::Outcome::CannotOpen, tr("no file named: replay:PATH"));
        return false;
    }
    file_.setFileName(path_);
    if (!file_.open(QIODevice::ReadOnly)) {
        fail(TraceReport::Outcome::CannotOpen, file_.errorString());
        return false;
    }
    // Only a regular file gets the empty check here and the later removal checks in
    // fileStillThere().
    regularFile_ = QFileInfo(path_).isFile();
    if (regularFile_ && file_.size() == 0) {
        file_.close();
        fail(TraceReport::Outcome::Empty, QString());
        return false;
    }
    // The reader and every counter are reset so a reopened link starts a fresh play; playClock_
    // stays invalid until the first frame is handed on.
    reader_ = CandumpReader();
    queue_.clear();
    fileEnded_ = false;
    played_ = 0;
    bytesRead_ = 0;
    chunksOut_ = 0;
    playClock_.invalidate();
    sinceFileCheck_.start();
    block_.resize(kReadBytes);
    // A fresh echo for each open: close() detaches the old one, so its late echoes cannot lower
    // the new chunksOut_.
    echo_ = new MainThreadEcho(this);
    connect(echo_, &MainThreadEcho::echoed, this, [this] {
        --chunksOut_;
        play();
    });
    emit logInfo(tr("playing the recording %1").arg(path_));
    return true;
}

void ReplayLink::activate()
{
    playing_ = true;
    // After the client has reported the connection.
    QMetaObject::invokeMethod(this, &ReplayLink::play, Qt::QueuedConnection);
}

void ReplayLink::close()
{
    playing_ = false;
    nextDue_->stop();
    dropEcho();
    queue_.clear();
    file_.close();
}

void ReplayLink::dropEcho()
{
    if (!echo_)
        return;
    // Echoes still under way must not count towards a later play.
    echo_->disconnect(this);
    // deleteLater rather than delete: end() can run from inside the echo's own echoed() handler
    // through play(), and the sender must survive its emission.
    echo_->deleteLater();
    echo_ = nullptr;
}

void ReplayLink::receive(const QByteArray& bytes)
{
    // Frames fed here are handed on at once, bypassing the queue, the timing and the chunk limit.
    reader_.feed(bytes.constData(), bytes.size(), [this](const CanPacket& frame) { handOn(frame); });
    emit receiveEnded();
}

void ReplayLink::play()
{
    // A timer, echo or queued call that arrives after close() or end() does nothing.
    if (!playing_)
        return;
    if (!fileStillThere()) {
        end(TraceReport::Outcome::Vanished, tr("the file was removed or cut short"));
        return;
    }
    // With kChunksAhead (8) chunks out, the loop does not run; play() waits for an echo to lower
    // chunksOut_ and call it again.
    while (chunksOut_ < kChunksAhead) {
        int handed = 0;
        // A chunk ends at kChunkFrames (256) frames, at the first frame not yet due, or when
        // nothing is left to read.
        while (handed < kChunkFrames && readAhead() && due(queue_.front())) {
            handOn(queue_.front());
            queue_.pop_front();
            ++handed;
        }
        // end() inside readAhead() clears playing_, so nothing more is sent or probed.
        if (!playing_)
            return;
        // Nothing due: no probe goes out, and the timer or a pending echo resumes the play.
        if (handed == 0)
            break;
        emit receiveEnded();
        ++chunksOut_;
        echo_->probe();
    }
    // With kChunksAhead chunks still out, no timer is started; the next echo calls play().
    if (queue_.empty() && fileEnded_)
        end(TraceReport::Outcome::Played);
    else if (chunksOut_ < kChunksAhead)
        scheduleNext();
}

// Something to play: false at the end of the file or when reading failed (the play has ended then).
bool ReplayLink::readAhead()
{
    // One block may hold no complete line, so reading goes on until a frame is queued, the file
    // ends, or end() on a read error clears playing_.
    while (queue_.empty() && !fileEnded_ && playing_) {
        const auto push = [this](const CanPacket& frame) { queue_.push_back(frame); };
        const qint64 read = file_.read(block_.data(), block_.size());
        if (read < 0) {
            end(TraceReport::Outcome::ReadFailed, file_.errorString());
        } else if (read == 0) {
            fileEnded_ = true;
            // finish() hands on a last line that has no terminator.
            reader_.finish(push);
        } else {
            bytesRead_ += read;
            reader_.feed(block_.constData(), read, push);
        }
    }
    return !queue_.empty() && playing_;
}

bool ReplayLink::due(const CanPacket& frame) const
{
    // At speed 0, or before the first frame has started the clock, every frame is due at once.
    if (speed_ <= 0 || !playClock_.isValid())
        return true;
    // Example: a frame recorded 3 000 000 µs after the first one, at speed 2, is due 1 500 000 µs
    // after the play clock started.
    const double dueUs = double(*frame.recordedUs - firstRecordedUs_) / speed_;
    return dueUs <= double(playClock_.nsecsElapsed()) / 1000.0;
}

void ReplayLink::scheduleNext()
{
    if (queue_.empty() || speed_ <= 0)
        return;
    const double dueUs = double(*queue_.front().recordedUs - firstRecordedUs_) / speed_;
    // Rounded up so the timer does not fire before the frame is due. qBound turns an overdue
    // frame's negative wait into 0 and caps the wait at kFileCheckMs, so a 10 s gap wakes play()
    // every 250 ms.
    const double waitMs = std::ceil((dueUs - double(playClock_.nsecsElapsed()) / 1000.0) / 1000.0);
    // A long pause in the recording still looks for the file now and then.
    nextDue_->start(int(qBound(0.0, waitMs, double(kFileCheckMs))));
}

void ReplayLink::handOn(const CanPacket& frame)
{
    // The first frame handed on starts the clock and becomes the reference time that due() and
    // scheduleNext() measure every later frame from.
    if (!playClock_.isValid()) {
        playClock_.start();
        firstRecordedUs_ = *frame.recordedUs;
    }
    ++played_;
    if (logReceived_)
        emit bytesLogged(ByteLog::ReceivedLine, SlcanCodec::buildFrame(frame.id, frame.dlc, frame.data));
    emit frameReceived(frame);
}

bool ReplayLink::fileStillThere()
{
    // Checked at most once per kFileCheckMs, and never for a file that is not regular.
    if (!regularFile_ || sinceFileCheck_.elapsed() < kFileCheckMs)
        return true;
    sinceFileCheck_.start();
    const QFileInfo info(path_);
    // A file now smaller than the bytes already read has been cut short.
    return info.exists() && info.size() >= bytesRead_;
}

void ReplayLink::fail(TraceReport::Outcome outcome, const QString& error)
{
    // Used only from open(), so the report carries no frame or line counts.
    TraceReport report;
    report.outcome = outcome;
    report.path = path_;
    report.error = error;
    emit logError(outcome == TraceReport::Outcome::Empty ? tr("the recording %1 is empty").arg(path_)
                                                         : tr("cannot read the recording %1: %2").arg(path_, error));
    emit traceReported(report);
}

void ReplayLink::end(TraceReport::Outcome outcome, const QString& error)
{
    // close() comes first, so playing_ is false before the report goes out; path_ and played_ are
    // kept through close().
    close();
    TraceReport report;
    report.outcome = outcome;
    report.path = path_;
    report.error = error;
    report.framesPlayed = played_;
    report.lines = reader_.counts();
    if (outcome == TraceReport::Outcome::Played)
        emit logInfo(tr("the recording %1 has been played: %2 frames").arg(path_).arg(played_));
    else
        emit logError(tr("the recording %1 stopped after %2 frames: %3").arg(path_).arg(played_).arg(error));
    emit traceReported(report);
}
