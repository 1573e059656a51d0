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

    FirmwareUpdateJob(RequestEngine& engine, Clock& clock, Issue issue, Address address, QObject* parent = nullptr);
    ~FirmwareUpdateJob() override;

    bool isRunning() const { return running_; }
    // False, with a log line and nothing sent, while another run is going.
    bool start(const QString& fileName);
    // Stops the run at its next step check, after the transaction in flight.
    void abort() { abortRequested_ = running_; }
    // Every status answer of the updater, whether a run waits for it or not.
    void setUpdaterReady(bool ready) { updaterReady_ = ready; }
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
    void startBlock();
    void programChunk();
    void chunkSent();
    void blockCommitted();
    void endProgramming();

    // Sends the request once the line is free; `next` runs when it was answered and the step
    // check passed.
    void request(const Builder& build, bool printOk, Step next);
    // The same without a step check: `next` runs whatever the outcome.
    void requestUnchecked(const Builder& build, Step next);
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

    bool running_ = false;
    bool abortRequested_ = false;
    bool updaterReady_ = false;
    UpdateStage stage_ = UpdateStage::CheckingFile;

    QFile file_;
    qint64 imageSize_ = 0;
    qint64 sent_ = 0;
    quint32 blockAddress_ = 0;
    int blockBytes_ = 0;
    int chunkSize_ = 0;
    int eraseWaitedMs_ = 0;
    quint8 chunk_[6] = {};
};
