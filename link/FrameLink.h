#pragma once

#include "CanPacket.h"
#include "TraceReport.h"

#include <QByteArray>
#include <QObject>
#include <QString>

// One CAN connection: a serial adapter, a CAN interface or a recorded trace. Everything above it
// sees frames only. Lives in the protocol client's thread.
class FrameLink : public QObject {
    Q_OBJECT
public:
    enum class Kind { SerialAdapter, CanBus, Replay };

    // What a byte log line shows; the bytes are the connection's own text of what passed.
    enum class ByteLog {
        ReceivedChunk, // as it came off the connection
        ReceivedLine, // one frame's line, before it is decoded
        SentFrame,
        SentSetup, // the commands that start the connection
    };

    using QObject::QObject;

    virtual Kind kind() const = 0;
    // False when the connection cannot be opened; the reason went out on logError or logWarning.
    virtual bool open(const QString& portName, int baudRate) = 0;
    // Starts traffic on an opened connection.
    virtual void activate() = 0;
    virtual void close() = 0;
    virtual void send(const CanPacket& frame) = 0;
    // Bytes as they came off the connection, in its own wire form.
    virtual void receive(const QByteArray& bytes) = 0;
    virtual bool isOpen() const = 0;
    virtual QString portName() const = 0;
    // False for a recorded trace: nothing sent to it is answered.
    virtual bool answers() const { return true; }

    // The byte log signals are emitted only while their direction is on.
    void setByteLogs(bool received, bool sent)
    {
        logReceived_ = received;
        logSent_ = sent;
    }

signals:
    void logInfo(QString message);
    void logWarning(QString message);
    void logError(QString message);
    void logTx(QByteArray data);
    void increaseTxCount(int count);
    void increaseRxCount(int count);
    void bytesLogged(FrameLink::ByteLog kind, QByteArray bytes);
    void frameReceived(const CanPacket& frame);
    // Every frame of one delivery has been handed on.
    void receiveEnded();
    // The connection went away under the link (device unplugged); it is closed now.
    void linkLost();
    // A recorded trace could not be played, or its play ended; see TraceReport.
    void traceReported(TraceReport report);

protected:
    bool logReceived_ = false;
    bool logSent_ = false;
};
