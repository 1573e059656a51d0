#pragma once

#include "Clock.h"
#include "LogEntry.h"
#include "RequestEngine.h"
#include "UpdateResult.h"

#include <QFile>
#include <QObject>

#include <functional>
#include <memory>

// Replaces the sensor's firmware: checks the image, unlocks the updater, erases, programs the
// image in blocks and writes the firmware flag. A state machine driven by the outcome of each
// request and by its pause timer; each step is sent once the line is free.
class FirmwareUpdateJob : public QObject {
    Q_OBJECT
public:
    // Emits the packet viewer's frame and hands the request to the engine.
    using Issue = std::function<void(const PendingRequest&, RequestEngine::Completion)>;
    using Address = std::function<int()>;

    static constexpr int kFlashCheckPauseMs = 50;
    static constexpr int kErasePollMs = 100;
    static constexpr int kEraseWaitLimitMs = 30000;
    // After a resend, answers to earlier sends may still come: this long nothing is sent.
    static constexpr int kDrainMs = 1000;
    static constexpr int kBlockRestartLimit = 3;

    FirmwareUpdateJob(RequestEngine& engine, Clock& clock, Issue issue, Address address, QObject* parent = nullptr);
    ~FirmwareUpdateJob() override;

    bool isRunning() const { return running_; }
    // False, with a log line and nothing sent, while another run is going.
    bool start(const QString& fileName);
    // Stops the run at its next step check, after the transaction in flight.
    void abort() { abortRequested_ = running_; }
    // The updater's programming key, as the sensor's documentation gives it.
    void setProgrammingKey(const QByteArray& key) { key_ = key; }
    QByteArray programmingKey() const { return key_; }
    // Logs the image file's name, size and time of change; false when it does not exist.
    bool printFileInfo(const QString& fileName);

signals:
    void logged(LogEntry entry);
    void started();
    void stageChanged(UpdateStage stage);
    void progressChanged(int percent);
    void finished(UpdateResult result);

private:
    using Step = void (FirmwareUpdateJob::*)();
    using Builder = std::function<PendingRequest(int address)>;

    bool openImage(const QString& fileName);
    void readRevision();
    void writeKey();
    void enterProgrammingMode();
    void checkFlash();
    void afterFlashCheck();
    void readFlashStatus();
    void flashStatusRead();
    void erase();
    void eraseStarted();
    void waitForErase();
    void pollErase();
    void erasePolled();
    void endErase();
    void startProgramming();
    void programBlock();
    void sendHeader();
    void restartBlock();
    void startBlock();
    void programChunk();
    void chunkSent();
    void blockCommitted();
    void endProgramming();

    // A request that needed a resend leaves an ambiguous block to send again, or stale answers
    // to wait out before the next step.
    enum class Ambiguity { DrainFirst, RestartBlock };

    // Sends the request once the line is free; `next` runs when it was answered and the step
    // check passed.
    void request(const Builder& build, bool printOk, Step next, Ambiguity onResend = Ambiguity::DrainFirst);
    // The same without a step check: `next` runs whatever the outcome.
    void requestUnchecked(const Builder& build, Step next);
    void continueAfter(const RequestResult& result, Step next, Ambiguity onResend);
    void pause(int ms, Step next);
    bool check(bool ok, UpdateResult::Failure failure, const QString& message, bool printOk);
    bool checkAnswer(const RequestResult& result, bool printOk);
    void enterStage(UpdateStage stage);
    void finish(UpdateResult::Outcome outcome, UpdateResult::Failure failure, const QString& reason);
    void log(const LogEntry& entry) { emit logged(entry); }

    RequestEngine& engine_;
    Issue issue_;
    Address address_;
    std::unique_ptr<OneShotTimer> pauseTimer_;

    QByteArray key_;
    bool running_ = false;
    bool abortRequested_ = false;
    // What the answer to the last status request said.
    bool updaterReady_ = false;
    UpdateStage stage_ = UpdateStage::CheckingFile;

    QFile file_;
    qint64 imageSize_ = 0;
    qint64 sent_ = 0;
    quint32 blockAddress_ = 0;
    int blockBytes_ = 0;
    quint32 blockOffset_ = 0;
    int blockRestarts_ = 0;
    QVector<UpdateResult::BlockRestarts> restarts_;
    int chunkSize_ = 0;
    int eraseWaitedMs_ = 0;
    quint8 chunk_[6] = {};
};
