#pragma once

#include "CandumpReader.h"
#include "FrameLink.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>

#include <deque>

class MainThreadEcho;
class QTimer;

// A recorded trace, "replay:PATH": a candump log played back as frames received, with their
// recorded timing multiplied by a speed factor (1 as recorded, 2 twice as fast, 0 as fast as the
// consumers take them). Frames go out in chunks, one chunk per pass of the event loop, and never
// more than a few chunks ahead of the application's main thread, where the window and orvelctl
// take them: a long trace neither freezes the window nor piles up in memory. The file is read in
// blocks as it plays. Nothing sent to it is answered. Its end, and anything that stops it, comes
// as a TraceReport.
class ReplayLink : public FrameLink {
    Q_OBJECT
public:
    static constexpr int kChunkFrames = 256;
    static constexpr int kChunksAhead = 8;
    static constexpr int kReadBytes = 64 * 1024;
    // How often a playing file is looked for: one removed or cut short stops the play.
    static constexpr int kFileCheckMs = 250;

    static bool isReplayName(const QString& portName);
    static QString replayName(const QString& path);

    explicit ReplayLink(double speed = 1.0, QObject* parent = nullptr);

    Kind kind() const override { return Kind::Replay; }
    // `baudRate` is a serial line's; the trace keeps its own timing.
    bool open(const QString& portName, int baudRate) override;
    void activate() override;
    void close() override;
    // A recording takes nothing; the client does not send to a link that does not answer.
    void send(const CanPacket&) override { }
    // Lines of a candump log, played at once.
    void receive(const QByteArray& bytes) override;
    bool isOpen() const override { return file_.isOpen(); }
    QString portName() const override { return portName_; }
    bool answers() const override { return false; }

private:
    void play();
    bool readAhead();
    bool due(const CanPacket& frame) const;
    void scheduleNext();
    void handOn(const CanPacket& frame);
    bool fileStillThere();
    void fail(TraceReport::Outcome outcome, const QString& error);
    void end(TraceReport::Outcome outcome, const QString& error = QString());
    void dropEcho();

    double speed_;
    QString portName_;
    QString path_;
    QFile file_;
    bool regularFile_ = false;
    QByteArray block_;
    CandumpReader reader_;
    // Read ahead of the play: at most one block's frames.
    std::deque<CanPacket> queue_;
    bool fileEnded_ = false;
    bool playing_ = false;
    qint64 played_ = 0;
    qint64 bytesRead_ = 0;
    int chunksOut_ = 0;
    MainThreadEcho* echo_ = nullptr;
    QTimer* nextDue_;
    // The play's clock starts with its first frame.
    QElapsedTimer playClock_;
    qint64 firstRecordedUs_ = 0;
    QElapsedTimer sinceFileCheck_;
};
