/*
 * Runs one transaction at a time: transmit stores it in current_ and starts the timer, takeFrame
 * marks an answer, and settle or the timer ends the wait through endWait. endWait acknowledges the
 * request, puts it back at the front of the queue for a resend, or gives up. complete emits
 * requestEnded at once but parks each completion in idleActions_. runIdleActions drains those only
 * while the line is idle and the queue is empty, so the next step of a sequence starts after
 * everything queued ahead of it.
 */
#include "RequestEngine.h"

#include "OrvelProtocol.h"

RequestEngine::RequestEngine(Clock& clock, Transmit transmit, QObject* parent)
    : QObject(parent)
    , transmit_(std::move(transmit))
    , timer_(clock.createTimer())
{
}

RequestEngine::~RequestEngine() = default;

void RequestEngine::submit(const PendingRequest& request, Completion done)
{
    // While busy, an open link queues the request; a closed one cancels it unsent.
    if (state_ != State::Idle) {
        if (connected_) {
            queue_.append(Entry { request, std::move(done), 0 });
            log(LogEntry::line(tr("Запрос добавлен")));
        } else {
            complete(Entry { request, std::move(done), 0 }, RequestResult::Outcome::Cancelled);
        }
        return;
    }
    transmit(Entry { request, std::move(done), 0 });
}

void RequestEngine::dismiss(const PendingRequest& request, Completion done)
{
    complete(Entry { request, std::move(done), 0 }, RequestResult::Outcome::NoAnswer);
    // When the line is idle this runs the completion just parked; when busy it does nothing until
    // the current transaction ends.
    sendNextOrIdle();
}

void RequestEngine::whenIdle(std::function<void()> action)
{
    idleActions_.append(std::move(action));
    // Otherwise the action waits until sendNextOrIdle finds the line free.
    if (state_ == State::Idle && queue_.isEmpty())
        runIdleActions();
}

bool RequestEngine::takeFrame(const CanPacket& frame)
{
    // Only class bits are compared, so a non-probe accepts an answer from any address. A second
    // matching frame in one delivery is claimed but does not replace answer_.
    if (OrvelProtocol::classOf(frame.id) != OrvelProtocol::classOf(awaitedClass_))
        return false;
    if (state_ == State::Waiting && answers(current_.request, frame)) {
        // The answer is held, not completed, until settle ends the delivery.
        timer_->stop();
        answer_ = frame;
        state_ = State::Answered;
    }
    return true;
}

bool RequestEngine::answers(const PendingRequest& request, const CanPacket& frame)
{
    return !request.probe || OrvelProtocol::addressOf(frame.id) == OrvelProtocol::addressOf(request.frame.id);
}

void RequestEngine::settle()
{
    if (state_ == State::Answered)
        endWait(true);
}

void RequestEngine::discardQueue()
{
    const QList<Entry> dropped = std::move(queue_);
    queue_.clear();
    for (const Entry& entry : dropped)
        complete(entry, RequestResult::Outcome::Cancelled);
}

void RequestEngine::abandonWaiting()
{
    if (state_ == State::Answered) {
        endWait(true);
    } else if (state_ == State::Waiting) {
        timer_->stop();
        state_ = State::Idle;
        // state_ is Idle before completing so that sendNextOrIdle can go on.
        complete(std::move(current_), RequestResult::Outcome::Cancelled);
        sendNextOrIdle();
    }
}

void RequestEngine::transmit(Entry entry)
{
    // The awaited class, the Waiting state and the timer are all set before transmit_. An answer
    // delivered while the frame is being sent is therefore recognised.
    awaitedClass_ = entry.request.answerClass;
    if (!entry.request.message.isEmpty())
        log(LogEntry::line(entry.request.message));
    const int timeoutMs = entry.request.timeoutMs;
    const CanPacket frame = entry.request.frame;
    current_ = std::move(entry);
    state_ = State::Waiting;
    timer_->start(timeoutMs, [this] { endWait(false); });
    transmit_(frame);
}

void RequestEngine::endWait(bool answered)
{
    Entry entry = std::move(current_);
    state_ = State::Idle;
    if (answered) {
        retryCount_ = 0;
        if (!entry.request.okMessage.isEmpty())
            log(LogEntry::append(entry.request.okMessage, LogEntry::Severity::Ok));
        complete(std::move(entry), RequestResult::Outcome::Acknowledged);
    } else if (entry.request.probe) {
        complete(std::move(entry), RequestResult::Outcome::NoAnswer);
    } else if (retryCount_ < kRetryLimit) {
        if (connected_) {
            ++retryCount_;
            log(LogEntry::line(tr("Повторная отправка (%1 из %2)...").arg(retryCount_).arg(kRetryLimit)));
            ++entry.resends;
            queue_.prepend(std::move(entry));
        } else {
            complete(std::move(entry), RequestResult::Outcome::NoAnswer);
        }
    } else if (connected_) {
        retryCount_ = 0;
        log(LogEntry::line(tr("Нет ответа от устройства!"), LogEntry::Severity::Error));
        connected_ = false;
        discardQueue();
        complete(std::move(entry), RequestResult::Outcome::NoAnswer);
        emit gaveUp();
    } else {
        complete(std::move(entry), RequestResult::Outcome::NoAnswer);
    }
    sendNextOrIdle();
}

void RequestEngine::complete(Entry entry, RequestResult::Outcome outcome)
{
    RequestResult result;
    result.outcome = outcome;
    result.resends = entry.resends;
    if (outcome == RequestResult::Outcome::Acknowledged)
        result.answer = answer_;
    emit requestEnded(result);
    if (entry.done)
        idleActions_.append([done = std::move(entry.done), result] { done(result); });
}

void RequestEngine::sendNextOrIdle()
{
    if (state_ != State::Idle)
        return;
    if (!queue_.isEmpty())
        transmit(queue_.takeFirst());
    else
        runIdleActions();
}

void RequestEngine::runIdleActions()
{
    // An action may start a transaction (the next step of a sequence); the rest wait for its end.
    if (runningIdleActions_)
        return;
    runningIdleActions_ = true;
    while (state_ == State::Idle && queue_.isEmpty() && !idleActions_.isEmpty())
        idleActions_.takeFirst()();
    runningIdleActions_ = false;
}
