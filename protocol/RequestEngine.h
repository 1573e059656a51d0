#pragma once

#include "Clock.h"
#include "LogEntry.h"
#include "PendingRequest.h"
#include "RequestResult.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>

// Request transactions on one line, as a state machine: a request goes out and waits for a frame
// of its answer class; on silence it is resent (ahead of anything queued) up to three times, and
// after the last silent attempt the engine gives up on the device. A probe goes out once and gives
// up on nothing. Requests that arrive while one waits are queued in issue order. Driven by the
// answers, one timer and the link state; nothing here blocks or nests an event loop.
class RequestEngine : public QObject {
    Q_OBJECT
public:
    using Transmit = std::function<void(const CanPacket&)>;
    using Completion = std::function<void(const RequestResult&)>;

    static constexpr int kRetryLimit = 3;

    RequestEngine(Clock& clock, Transmit transmit, QObject* parent = nullptr);
    ~RequestEngine() override;

    // Sends `request` now when the line is free. While a transaction waits, it is queued behind it
    // (and the log says so), or dropped when the link is closed. `done` runs with the outcome once
    // the line is free again and nothing queued meanwhile is left.
    void submit(const PendingRequest& request, Completion done = {});
    // Ends `request` unanswered without sending it: the line cannot answer (a recorded trace).
    void dismiss(const PendingRequest& request, Completion done = {});
    // Runs `action` as soon as the line is free and nothing is queued.
    void whenIdle(std::function<void()> action);

    void setConnected(bool connected) { connected_ = connected; }
    bool isBusy() const { return state_ != State::Idle; }
    // The answer class of the latest transaction; it stays after the transaction ended.
    int awaitedClass() const { return awaitedClass_; }

    // A received frame. True when it is of the awaited answer class, whether or not a transaction
    // waits (a late answer only marks the line free).
    bool takeFrame(const CanPacket& frame);
    // Every frame of one delivery has been handed on: an answered transaction ends now, so that
    // what it logs follows the whole delivery.
    void settle();
    // The link went away: the queue is discarded and the transaction in flight ends at once.
    void discardQueue();
    void abandonWaiting();

signals:
    void logged(LogEntry entry);
    // The device stayed silent after the last resend while the link was open: close the link.
    void gaveUp();
    // Every request that ends, in the order they end.
    void requestEnded(RequestResult result);

private:
    enum class State { Idle, Waiting, Answered };

    struct Entry {
        PendingRequest request;
        Completion done;
        int resends = 0;
    };

    // Any answer of the awaited class ends a transaction, except a probe's from another address.
    static bool answers(const PendingRequest& request, const CanPacket& frame);
    void transmit(Entry entry);
    void endWait(bool answered);
    void complete(Entry entry, RequestResult::Outcome outcome);
    void sendNextOrIdle();
    void runIdleActions();
    void log(const LogEntry& entry) { emit logged(entry); }

    Transmit transmit_;
    std::unique_ptr<OneShotTimer> timer_;
    State state_ = State::Idle;
    Entry current_;
    CanPacket answer_;
    QList<Entry> queue_;
    QList<std::function<void()>> idleActions_;
    bool runningIdleActions_ = false;
    bool connected_ = false;
    int awaitedClass_ = 0;
    // Shared by all requests: the resends of the request in progress.
    int retryCount_ = 0;
};
