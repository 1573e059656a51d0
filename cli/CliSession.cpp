#include "CliSession.h"

#include "CliLog.h"
#include "SensorClient.h"
#include "SystemClock.h"

#include <QEventLoop>
#include <QThread>
#include <QVector>

#include <limits>

namespace {
constexpr int kThreadStopMs = 10000;
}

CliSession::CliSession(CliLog* log, int canBitrate, QObject* parent)
    : QObject(parent)
    , log_(log)
    , thread_(new QThread)
    , core_(new SensorClient(SystemClock::instance()))
{
    watchdog_.setSingleShot(true);
    connect(&watchdog_, &QTimer::timeout, this, [this] {
        if (done_)
            endAwait(false);
    });

    linkOptions_.canBitrate = canBitrate;
    core_->setLinkOptions(linkOptions_);
    core_->moveToThread(thread_);
    connect(thread_, &QThread::started, core_, &SensorClient::init);
    connect(thread_, &QThread::finished, core_, &QObject::deleteLater);
    // Queued behind everything the core said before it stopped.
    connect(
        thread_, &QThread::finished, this,
        [this] {
            threadFinished_ = true;
            recheck();
        },
        Qt::QueuedConnection);

    // The log first, so that a line is on the screen before the outcome it goes with is acted on.
    if (log_)
        connect(core_, &SensorClient::logged, log_, &CliLog::append, Qt::QueuedConnection);
    fromCore(&SensorClient::logged, &CliSession::recheck);
    // The serial port's own messages are not the operator's log (some are routine on a
    // pseudo-terminal); the last one explains a port that cannot be opened.
    fromCore(&SensorClient::logError, [this](const QString& message) {
        lastSerialError_ = message;
        recheck();
    });
    // A link's warnings are the operator's, e.g. a bitrate that the system sets.
    fromCore(&SensorClient::logWarning, [this](const QString& message) {
        if (opening_)
            openWarnings_ << message;
        else if (log_)
            log_->note(message);
    });
    fromCore(&SensorClient::connectedChanged, &CliSession::onConnected);
    fromCore(&SensorClient::requestEnded, &CliSession::onRequestEnded);
    fromCore(&SensorClient::updateStarted, &CliSession::onUpdateStarted);
    fromCore(&SensorClient::updateFinished, &CliSession::onUpdateFinished);
    fromCore(&SensorClient::scanFinished, [this](const ScanResult& result) {
        scanRunning_ = false;
        scanResult_ = result;
        recheck();
    });
    // Signs of life while a long step runs; received frames count during such a step only (see wait()).
    fromCore(&SensorClient::updateProgress, &CliSession::recheck);
    fromCore(&SensorClient::frameSent, &CliSession::recheck);
}

CliSession::~CliSession()
{
    if (thread_->isRunning()) {
        if (!close())
            return; // the thread and the core are left behind on purpose
    } else {
        delete core_; // never started (or already gone with its thread): nothing runs it
    }
    delete thread_;
}

void CliSession::setReplaySpeed(double speed)
{
    linkOptions_.replaySpeed = speed;
    core_->setLinkOptions(linkOptions_);
}

void CliSession::start(int address)
{
    thread_->start();
    setAddress(address);
}

void CliSession::setAddress(int address)
{
    inCore([core = core_, address] { core->setAddress(address); });
}

void CliSession::setProgrammingKey(const QByteArray& key)
{
    inCore([core = core_, key] { core->setProgrammingKey(key); });
}

void CliSession::block(const std::function<void(std::function<void()> finished)>& step)
{
    bool over = false;
    QEventLoop loop;
    step([&over, &loop] {
        over = true;
        loop.quit();
    });
    if (!over)
        loop.exec();
}

bool CliSession::open(const QString& port, QString* error)
{
    bool opened = false;
    block([&](std::function<void()> finished) {
        openThen(port, [&, finished](bool ok, const QString& reason) {
            opened = ok;
            if (!ok)
                *error = reason;
            finished();
        });
    });
    return opened;
}

void CliSession::openThen(const QString& port, std::function<void(bool opened, const QString& error)> then)
{
    linkReported_ = false;
    opened_ = false;
    lastSerialError_.clear();
    opening_ = true;
    inCore([core = core_, port] { core->connectToPort(port, kBaudRate); });
    await([this] { return linkReported_; }, kStallMs,
        [this, then = std::move(then)](bool reported) {
            opening_ = false;
            if (log_) {
                for (const QString& warning : qAsConst(openWarnings_))
                    log_->note(warning);
            }
            openWarnings_.clear();
            if (reported && opened_)
                then(true, QString());
            else
                then(false,
                    !lastSerialError_.isEmpty() ? lastSerialError_
                                                : QStringLiteral("the protocol client did not answer"));
        });
}

CliSession::Result CliSession::request(const Build& build, CanPacket* answer)
{
    requestPending_ = true;
    requestResult_.reset();
    inCore([core = core_, build] { core->request(build(core->address())); });
    const bool ended = wait([this] { return requestResult_.has_value(); }, true);
    requestPending_ = false;
    if (!ended)
        return Result::Stalled;
    if (requestResult_->outcome == RequestResult::Outcome::Cancelled)
        return Result::LinkLost;
    if (!requestResult_->acknowledged())
        return Result::NoAnswer;
    if (answer)
        *answer = requestResult_->answer;
    return Result::Ok;
}

std::optional<UpdateResult> CliSession::update(const QString& image)
{
    std::optional<UpdateResult> outcome;
    block([&](std::function<void()> finished) {
        updateThen(image, [&, finished](const std::optional<UpdateResult>& result) {
            outcome = result;
            finished();
        });
    });
    return outcome;
}

void CliSession::updateThen(const QString& image, std::function<void(const std::optional<UpdateResult>& result)> then)
{
    updateResult_.reset();
    abortSent_ = false;
    inCore([core = core_, image] { core->startUpdate(image); });
    await([this] { return updateResult_.has_value(); }, kStallMs,
        [this, then = std::move(then)](bool ended) { then(ended ? updateResult_ : std::nullopt); });
}

std::optional<ScanResult> CliSession::scan()
{
    scanResult_.reset();
    scanRunning_ = true;
    inCore([core = core_] { core->startScan(); });
    // A Ctrl-C that came before stops it at its first step.
    if (interrupted_)
        inCore([core = core_] { core->abortScan(); });
    if (!wait([this] { return scanResult_.has_value(); }, true)) {
        scanRunning_ = false;
        return std::nullopt;
    }
    return scanResult_;
}

void CliSession::idle(qint64 ms, bool whileConnected)
{
    bool elapsed = false;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, [this, &elapsed] {
        elapsed = true;
        recheck();
    });
    if (ms >= 0)
        timer.start(int(qMin<qint64>(ms, std::numeric_limits<int>::max())));
    idleEnded_ = false;
    wait([this, &elapsed,
             whileConnected] { return elapsed || interrupted_ || idleEnded_ || (whileConnected && !connected_); },
        false);
}

void CliSession::endIdle()
{
    idleEnded_ = true;
    recheck();
}

void CliSession::interrupt()
{
    interrupted_ = true;
    if (updateRunning_)
        abortUpdate();
    if (scanRunning_)
        inCore([core = core_] { core->abortScan(); });
    recheck();
}

void CliSession::abortUpdate()
{
    if (abortSent_)
        return;
    inCore([core = core_] { core->abortUpdate(); });
    abortSent_ = true;
}

bool CliSession::close()
{
    bool stopped = false;
    block([&](std::function<void()> finished) {
        closeThen([&, finished](bool ok) {
            stopped = ok;
            finished();
        });
    });
    return stopped;
}

void CliSession::closeThen(std::function<void(bool stopped)> then)
{
    if (!thread_->isRunning() || !core_) {
        then(true);
        return;
    }
    if (!connected_) {
        stopThread(std::move(then));
        return;
    }
    // Decided in the core's thread: a link that the core has closed itself meanwhile (a mute
    // sensor) is not closed twice. The answer comes back behind everything the core said.
    closed_ = false;
    inCore([this, core = core_] {
        if (core->isConnected())
            core->disconnectFromPort();
        QMetaObject::invokeMethod(
            this,
            [this] {
                closed_ = true;
                recheck();
            },
            Qt::QueuedConnection);
    });
    await([this] { return closed_; }, kStallMs, [this, then = std::move(then)](bool) { stopThread(then); });
}

void CliSession::stopThread(std::function<void(bool stopped)> then)
{
    threadFinished_ = false;
    thread_->quit();
    await([this] { return threadFinished_; }, kThreadStopMs,
        [this, then = std::move(then)](bool finished) {
            if (!finished) {
                if (log_)
                    log_->note(QStringLiteral("The protocol client did not stop; leaving it behind"));
                then(false);
                return;
            }
            thread_->wait();
            core_ = nullptr; // deleted in its thread as the thread finished
            if (log_)
                log_->finish();
            then(true);
        },
        false);
}

void CliSession::await(std::function<bool()> done, int watchMs, std::function<void(bool)> then, bool framesAreLife)
{
    if (done()) {
        then(true);
        return;
    }
    done_ = std::move(done);
    then_ = std::move(then);
    // A monitor takes every frame itself; a recording played at full speed must not also wake an
    // unwatched wait once a frame.
    if (watchMs > 0)
        watchdog_.start(watchMs);
    if (watchMs > 0 && framesAreLife)
        framesSeen_ = connect(core_, &SensorClient::frameReceived, this, &CliSession::recheck, Qt::QueuedConnection);
}

bool CliSession::wait(const std::function<bool()>& done, bool watched)
{
    bool ok = true;
    block([&](std::function<void()> finished) {
        await(done, watched ? kStallMs : 0, [&ok, finished](bool reached) {
            ok = reached;
            finished();
        });
    });
    return ok;
}

void CliSession::recheck()
{
    if (!done_)
        return;
    if (watchdog_.isActive())
        watchdog_.start();
    if (done_())
        endAwait(true);
}

void CliSession::endAwait(bool ok)
{
    watchdog_.stop();
    disconnect(framesSeen_);
    const std::function<void(bool)> then = std::move(then_);
    done_ = nullptr;
    then_ = nullptr;
    then(ok);
}

void CliSession::onConnected(bool connected)
{
    connected_ = connected;
    // The first report answers the connect; a recording may end before that answer is read.
    if (!linkReported_)
        opened_ = connected;
    linkReported_ = true;
    recheck();
}

void CliSession::onRequestEnded(const RequestResult& result)
{
    if (requestPending_ && !requestResult_)
        requestResult_ = result;
    recheck();
}

void CliSession::onUpdateStarted()
{
    updateRunning_ = true;
    // A Ctrl-C that came before the run began stops it at its first check.
    if (interrupted_)
        abortUpdate();
    recheck();
}

void CliSession::onUpdateFinished(const UpdateResult& result)
{
    updateRunning_ = false;
    updateResult_ = result;
    recheck();
}
