#pragma once

#include "SimReport.h"

#include <QByteArray>
#include <QString>

#include <limits>

// The sensor's firmware updater. Every request gets a 2-byte answer (DLC 2): byte 0 is the request
// code with bit 7 set (0x80 for the key, which has no code), byte 1 is 1 when the request was
// taken and 0 when it was refused; for the status request byte 1 is the ready flag.
// A request may arrive more than once (the tool resends when an answer is late or lost), so:
// - a header at the offset of the open block starts that block again, dropping its data so far;
// - a start request or flag write repeated right after it was taken is answered as before and
//   commits nothing twice.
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
    // Every image is refused at the flag write, however good.
    void setRefusesImages(bool refuses) { refusesImages_ = refuses; }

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
    QByteArray start(const QByteArray& request);
    QByteArray writeFlag(const QByteArray& request, bool* imageAccepted);
    // The request just committed something: a repeat of it gets the same answer.
    QByteArray committed(const QByteArray& request, const QByteArray& answer);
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
    QByteArray lastCommit_; // the request that committed a block or the image, until another arrives
    QByteArray lastCommitAnswer_;
    int imagesRefused_ = 0;
    bool refusesImages_ = false;
    quint8 answerCode_ = 0;
};
