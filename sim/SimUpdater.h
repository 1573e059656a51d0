#pragma once

#include "SimReport.h"

#include <QByteArray>
#include <QString>

#include <limits>

// The sensor's firmware updater. Every request gets a 2-byte answer (DLC 2): byte 0 is the request
// code with bit 7 set (0x80 for the key, which has no code), byte 1 is 1 when the request was
// taken and 0 when it was refused; for the status request byte 1 is the ready flag.
class SimUpdater {
public:
    static constexpr int kAnswerDlc = 2;
    static constexpr qint64 kNever = std::numeric_limits<qint64>::max();

    struct Answer {
        QByteArray payload;
        bool imageAccepted = false; // the flag write found a valid image: see programmedImage()
    };

    SimUpdater(int eraseMs, bool eraseNever, SimReport* report);

    Answer answer(const QByteArray& request, qint64 nowUs);

    // Between the programming mode and the flag write the sensor runs its updater and measures nothing.
    bool programming() const { return mode_; }
    bool ready(qint64 nowUs) const { return nowUs >= eraseEndUs_; }
    // The image of the last accepted flag write.
    const QByteArray& programmedImage() const { return programmedImage_; }
    int imagesRefused() const { return imagesRefused_; }

private:
    QByteArray handle(quint8 code, const QByteArray& request, qint64 nowUs, bool* imageAccepted);
    QByteArray header(const QByteArray& request, qint64 nowUs);
    QByteArray data(const QByteArray& request);
    QByteArray start();
    QByteArray writeFlag(bool* imageAccepted);
    QByteArray refuse(const QString& violation) const;
    QByteArray reply(quint8 value) const;
    void endSession();

    qint64 eraseUs_;
    SimReport* report_;

    bool keyAccepted_ = false;
    bool mode_ = false;
    bool flashChecked_ = false;
    bool erased_ = false;
    qint64 eraseEndUs_ = 0;
    bool blockOpen_ = false;
    QByteArray block_;
    QByteArray image_;
    QByteArray programmedImage_;
    int imagesRefused_ = 0;
    quint8 answerCode_ = 0;
};
