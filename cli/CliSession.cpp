#include "CliSession.h"

#include "CliLog.h"
#include "SerialTopTavik.h"
#include "UpdateStages.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <limits>

namespace {
constexpr int kThreadStopMs = 10000;

bool isSuccessMark(bool newLine, const QColor& color)
{
    return !newLine && color.rgb() == QColor(0, 255, 0).rgb();
}

bool isFailure(const QColor& color)
{
    return color.rgb() == QColor(255, 0, 0).rgb();
}
}

CliSession::CliSession(CliLog* log, QObject* parent)
    : QObject(parent)
    , log_(log)
    , thread_(new QThread)
    , client_(new SerialTopTavik())
{
    watchdog_.setSingleShot(true);
    watchdog_.setInterval(kStallMs);
    connect(&watchdog_, &QTimer::timeout, this, [this] {
        stalled_ = true;
        if (loop_)
            loop_->quit();
    });

    client_->moveToThread(thread_);
    connect(thread_, &QThread::started, client_, &SerialTopTavik::Init);
    connect(thread_, &QThread::finished, client_, &QObject::deleteLater);

    // The log first, so that a mark is on the screen before the outcome it brings is acted on.
    if (log_)
        connect(client_, &SerialTopTavik::appendLog, log_, &CliLog::append);
    connect(client_, &SerialTopTavik::appendLog, this, &CliSession::onLog);
    // The serial port's own messages are not the operator's log (some are routine on a
    // pseudo-terminal); the last one explains a port that cannot be opened.
    connect(client_, &SerialTopTavik::logError, this, [this](const QString& message) {
        lastSerialError_ = message;
        recheck();
    });
    connect(client_, &SerialTopTavik::connectedChanged, this, &CliSession::onConnected);
    connect(client_, &SerialTopTavik::busyChanged, this, &CliSession::onBusy);
    // Signs of life while a long step runs.
    connect(client_, &SerialTopTavik::progressChanged, this, &CliSession::recheck);
    connect(client_, &SerialTopTavik::trm_Pack, this, &CliSession::recheck);
    connect(client_, &SerialTopTavik::rcv_Pack, this, &CliSession::recheck);
}

CliSession::~CliSession()
{
    if (thread_->isRunning()) {
        if (!close())
            return; // the thread and the client are left behind on purpose
    } else if (client_) {
        delete client_; // never started: nothing of it lives in another thread
    }
    delete thread_;
}

void CliSession::start(int address)
{
    thread_->start();
    setAddress(address);
}

void CliSession::setAddress(int address)
{
    // CheckSensorId is a plain setter: run it in the client's thread, after what is queued there.
    SerialTopTavik* client = client_;
    QMetaObject::invokeMethod(
        client, [client, address] { client->CheckSensorId(address); }, Qt::QueuedConnection);
}

bool CliSession::open(const QString& port, QString* error)
{
    linkReported_ = false;
    lastSerialError_.clear();
    client_->ConnectToPort(port, kBaudRate);
    if (wait([this] { return linkReported_; }, true) && connected_)
        return true;
    *error = !lastSerialError_.isEmpty() ? lastSerialError_ : QStringLiteral("the protocol client did not answer");
    return false;
}

CliSession::Result CliSession::request(const std::function<void()>& send)
{
    requestPending_ = true;
    requestEnded_ = false;
    requestOk_ = false;
    send();
    const bool ended = wait([this] { return requestEnded_; }, true);
    requestPending_ = false;
    if (!ended)
        return Result::Stalled;
    return requestOk_ ? Result::Ok : Result::NoAnswer;
}

bool CliSession::update(const QString& image, UpdateStages* stages)
{
    stages_ = stages;
    updateEnded_ = false;
    abortSent_ = false;
    client_->firmwareUpdate(image);
    const bool ended = wait([this] { return updateEnded_; }, true);
    stages_ = nullptr;
    return ended;
}

void CliSession::idle(qint64 ms)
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
    wait([this, &elapsed] { return elapsed || interrupted_ || idleEnded_; }, false);
}

void CliSession::endIdle()
{
    idleEnded_ = true;
    recheck();
}

void CliSession::interrupt()
{
    interrupted_ = true;
    if (updateRunning_ && !abortSent_) {
        client_->abortUpdate();
        abortSent_ = true;
    }
    recheck();
}

bool CliSession::close()
{
    if (!thread_->isRunning())
        return true;
    if (connected_) {
        linkReported_ = false;
        client_->DisconnectFromPort();
        wait([this] { return linkReported_ && !connected_; }, true);
    }
    thread_->quit();
    if (!thread_->wait(kThreadStopMs)) {
        if (log_)
            log_->note(QStringLiteral("The protocol client did not stop; leaving it behind"));
        return false;
    }
    client_ = nullptr; // deleted in its thread as the thread finished
    // Deliver what the client said last, such as the disconnect line.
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
    if (watched)
        watchdog_.start();
    loop.exec();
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

void CliSession::onLog(const QString& s, bool newLine, const QColor& color)
{
    if (requestPending_ && !requestEnded_) {
        if (isSuccessMark(newLine, color)) {
            requestEnded_ = true;
            requestOk_ = true;
        } else if (isFailure(color)) {
            requestEnded_ = true;
        }
    }
    if (stages_)
        stages_->feed(s, newLine, color);
    recheck();
}

void CliSession::onConnected(bool state)
{
    connected_ = state;
    linkReported_ = true;
    if (!state && requestPending_)
        requestEnded_ = true; // the link closed under the request: no mark can come any more
    recheck();
}

void CliSession::onBusy(bool state)
{
    if (state) {
        updateRunning_ = true;
        // A Ctrl-C that came before the run began stops it at its first check.
        if (interrupted_ && !abortSent_) {
            client_->abortUpdate();
            abortSent_ = true;
        }
    } else if (updateRunning_) {
        updateRunning_ = false;
        updateEnded_ = true;
    }
    recheck();
}
