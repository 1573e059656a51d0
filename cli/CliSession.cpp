#include "CliSession.h"

#include "CliLog.h"
#include "SensorClient.h"
#include "SystemClock.h"

#include <QCoreApplication>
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
    watchdog_.setInterval(kStallMs);
    connect(&watchdog_, &QTimer::timeout, this, [this] {
        stalled_ = true;
        if (loop_)
            loop_->quit();
    });

    linkOptions_.canBitrate = canBitrate;
    core_->setLinkOptions(linkOptions_);
    core_->moveToThread(thread_);
    connect(thread_, &QThread::started, core_, &SensorClient::init);
    connect(thread_, &QThread::finished, core_, &QObject::deleteLater);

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

bool CliSession::open(const QString& port, QString* error)
{
    linkReported_ = false;
    opened_ = false;
    lastSerialError_.clear();
    opening_ = true;
    inCore([core = core_, port] { core->connectToPort(port, kBaudRate); });
    const bool reported = wait([this] { return linkReported_; }, true);
    opening_ = false;
    if (log_) {
        for (const QString& warning : qAsConst(openWarnings_))
            log_->note(warning);
    }
    openWarnings_.clear();
    if (reported && opened_)
        return true;
    *error = !lastSerialError_.isEmpty() ? lastSerialError_ : QStringLiteral("the protocol client did not answer");
    return false;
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
    updateResult_.reset();
    abortSent_ = false;
    inCore([core = core_, image] { core->startUpdate(image); });
    if (!wait([this] { return updateResult_.has_value(); }, true))
        return std::nullopt;
    return updateResult_;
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
    if (!thread_->isRunning())
        return true;
    if (connected_) {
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
        wait([this] { return closed_; }, true);
    }
    thread_->quit();
    if (!thread_->wait(kThreadStopMs)) {
        if (log_)
            log_->note(QStringLiteral("The protocol client did not stop; leaving it behind"));
        return false;
    }
    core_ = nullptr; // deleted in its thread as the thread finished
    // Deliver what the core said last, such as the disconnect line.
    QCoreApplication::sendPostedEvents();
    if (log_)
        log_->finish();
    return true;
}

bool CliSession::wait(const std::function<bool()>& done, bool watched)
{
    stalled_ = false;
    if (done())
        return true;
    QEventLoop loop;
    loop_ = &loop;
    done_ = done;
    // A monitor takes every frame itself; a recording played at full speed must not also wake this
    // loop once a frame.
    QMetaObject::Connection framesSeen;
    if (watched) {
        watchdog_.start();
        framesSeen = connect(core_, &SensorClient::frameReceived, this, &CliSession::recheck, Qt::QueuedConnection);
    }
    loop.exec();
    disconnect(framesSeen);
    watchdog_.stop();
    loop_ = nullptr;
    done_ = nullptr;
    return !stalled_;
}

void CliSession::recheck()
{
    if (!loop_)
        return;
    if (watchdog_.isActive())
        watchdog_.start();
    if (done_())
        loop_->quit();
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
