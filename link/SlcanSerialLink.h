#pragma once

#include "FrameLink.h"
#include "SlcanLineAssembler.h"

class SerialWorker;

// A serial CAN adapter speaking the ASCII line protocol: every frame is one text line, and the
// adapter is opened at 1 Mbit/s by its set-up commands.
class SlcanSerialLink : public FrameLink {
    Q_OBJECT
public:
    explicit SlcanSerialLink(QObject* parent = nullptr);
    ~SlcanSerialLink() override;

    Kind kind() const override { return Kind::SerialAdapter; }
    bool open(const QString& portName, int baudRate) override;
    void activate() override;
    void close() override;
    void send(const CanPacket& frame) override;
    void receive(const QByteArray& bytes) override;
    bool isOpen() const override;
    QString portName() const override;

private:
    SerialWorker* worker_;
    SlcanLineAssembler lines_;
};
