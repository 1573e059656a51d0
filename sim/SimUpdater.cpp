/*
 * Plays the sensor side of the firmware update dialogue, one request at a time. A session must go
 * key, programming mode, flash check and erase in that order, and each step is refused until the
 * one before it was taken. After the erase has run its time, each block is a header at the next
 * offset, data chunks and a start request that appends the block to the image. The flag write
 * checks the image and ends the session. answer() sets answerCode_ before handle() runs, and
 * reply() and refuse() build their two bytes from it.
 */
#include "SimUpdater.h"

#include "FirmwareImage.h"
#include "OrvelProtocol.h"

#include <QtEndian>

using namespace OrvelProtocol;

namespace {
constexpr quint8 kKeyAnswerCode = 0x80;
constexpr quint8 kConfirm = 0x01;
constexpr int kRequestDlc = 7;
constexpr int kHeaderDlc = 5;

QString hex(int value)
{
    return QStringLiteral("0x%1").arg(value, 2, 16, QLatin1Char('0'));
}

// The fixed length of each request; data requests carry 0 to 6 bytes after the code.
bool lengthFits(quint8 code, int size)
{
    switch (code) {
    case kUpdrHeader:
        return size == kHeaderDlc;
    case kUpdrData:
        return size >= 1 && size <= 1 + kChunkSize;
    default:
        return size == kRequestDlc;
    }
}

QString verdictText(FirmwareImage::Verdict verdict)
{
    switch (verdict) {
    case FirmwareImage::Verdict::BadLength:
        return QStringLiteral("length not a multiple of 4");
    case FirmwareImage::Verdict::TooLarge:
        return QStringLiteral("too large");
    case FirmwareImage::Verdict::BadChecksum:
        return QStringLiteral("bad checksum");
    default:
        return QStringLiteral("unreadable");
    }
}

// Every request other than status, header and data carries the confirmation byte 0x01 at index 1.
bool needsConfirm(quint8 code)
{
    return code != kUpdrStatus && code != kUpdrHeader && code != kUpdrData;
}
}

// With eraseNever the erase end becomes kNever, so ready() stays false after an erase and headers
// are refused from then on. Before any erase eraseEndUs_ is 0, so status reports ready.
SimUpdater::SimUpdater(int eraseMs, bool eraseNever, SimReport* report)
    : eraseUs_(eraseNever ? kNever : qint64(eraseMs) * 1000)
    , report_(report)
{
}

SimUpdater::Answer SimUpdater::answer(const QByteArray& request, qint64 nowUs)
{
    Answer answer;
    // Only an identical request right after the commit matches, because any other request clears
    // lastCommit_. The stored answer is sent without running handle(), and imageAccepted stays
    // false, so an image is reported only once.
    if (!lastCommit_.isEmpty() && request == lastCommit_) {
        report_->notice(QStringLiteral("updater request %1 repeated: answered again, committed once")
                            .arg(hex(quint8(request.at(0)))));
        answer.payload = lastCommitAnswer_;
        return answer;
    }
    lastCommit_.clear();
    if (request == programmingKey()) {
        keyAccepted_ = true;
        answerCode_ = kKeyAnswerCode;
        answer.payload = reply(kConfirm);
        return answer;
    }
    // An empty request gets code 0, which lengthFits rejects, so request.at(1) below is never read
    // past the end.
    const quint8 code = request.isEmpty() ? 0 : quint8(request.at(0));
    answerCode_ = code | kAnswerFlag;
    answer.payload = handle(code, request, nowUs, &answer.imageAccepted);
    return answer;
}

QByteArray SimUpdater::handle(quint8 code, const QByteArray& request, qint64 nowUs, bool* imageAccepted)
{
    // Five bytes are a header, a data request with 4 bytes, or an attempt at the key.
    if (request.size() == kHeaderDlc && code != kUpdrHeader && code != kUpdrData) {
        answerCode_ = kKeyAnswerCode;
        return refuse(QStringLiteral("wrong programming key"));
    }
    if (!lengthFits(code, request.size()))
        return refuse(QStringLiteral("updater request %1 with %2 bytes").arg(hex(code)).arg(request.size()));
    // Index 1 exists here because lengthFits has already required seven bytes for every code that
    // needs the confirmation.
    if (needsConfirm(code) && quint8(request.at(1)) != kConfirm)
        return refuse(QStringLiteral("updater request %1 without its confirmation byte").arg(hex(code)));

    // A refusal leaves the session flags as they were, so the tool can resend the right request
    // without starting over.
    switch (code) {
    case kUpdrStatus:
        return reply(ready(nowUs) ? 1 : 0);
    case kUpdrMode:
        if (!keyAccepted_)
            return refuse(QStringLiteral("programming mode without the key"));
        mode_ = true;
        return reply(kConfirm);
    case kUpdrCheckFlash:
        if (!mode_)
            return refuse(QStringLiteral("flash check outside the programming mode"));
        flashChecked_ = true;
        return reply(kConfirm);
    case kUpdrErase:
        if (!flashChecked_)
            return refuse(QStringLiteral("erase before the flash check"));
        erased_ = true;
        // The erase clock starts here, and headers wait until ready(). The erase also drops any
        // image and block collected so far.
        eraseEndUs_ = eraseUs_ == kNever ? kNever : nowUs + eraseUs_;
        image_.clear();
        block_.clear();
        blockOpen_ = false;
        return reply(kConfirm);
    case kUpdrHeader:
        return header(request, nowUs);
    case kUpdrData:
        return data(request);
    case kUpdrStartProg:
        return start(request);
    case kUpdrWriteFlag:
        return writeFlag(request, imageAccepted);
    default:
        return refuse(QStringLiteral("unknown updater code %1").arg(hex(code)));
    }
}

QByteArray SimUpdater::header(const QByteArray& request, qint64 nowUs)
{
    if (!erased_)
        return refuse(QStringLiteral("programming before an erase"));
    if (!ready(nowUs))
        return refuse(QStringLiteral("programming while the erase is running"));
    // Bytes 1..4 of the 5-byte header are the little-endian offset. It must equal the bytes
    // committed so far: after blocks totalling 512 bytes only offset 512 is taken.
    const quint32 offset = qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(request.constData() + 1));
    const bool sameBlock = offset == quint32(image_.size());
    if (blockOpen_ && sameBlock && !block_.isEmpty())
        report_->notice(QStringLiteral("block at %1 started again, %2 bytes dropped").arg(offset).arg(block_.size()));
    // Every header closes and empties the open block, even one that is then refused, so data must
    // follow a header that was taken.
    blockOpen_ = false;
    block_.clear();
    if (!sameBlock)
        return refuse(
            QStringLiteral("header offset %1 where the last block ended at %2").arg(offset).arg(image_.size()));
    blockOpen_ = true;
    return reply(kConfirm);
}

QByteArray SimUpdater::data(const QByteArray& request)
{
    if (!blockOpen_)
        return refuse(QStringLiteral("data before a header"));
    // A chunk that would push the block past kBlockSize is refused and not appended, and the block
    // stays open.
    if (block_.size() + request.size() - 1 > kBlockSize)
        return refuse(QStringLiteral("block at %1 longer than %2 bytes").arg(image_.size()).arg(kBlockSize));
    block_.append(request.mid(1));
    return reply(kConfirm);
}

QByteArray SimUpdater::start(const QByteArray& request)
{
    if (!blockOpen_)
        return refuse(QStringLiteral("start request without a header"));
    blockOpen_ = false;
    // The image plus this block must stay below kMaxSize. Otherwise the block is dropped, and with
    // blockOpen_ now false a new header is needed.
    if (image_.size() + block_.size() >= FirmwareImage::kMaxSize) {
        block_.clear();
        return refuse(QStringLiteral("image larger than the flash"));
    }
    image_.append(block_);
    block_.clear();
    return committed(request, reply(kConfirm));
}

QByteArray SimUpdater::writeFlag(const QByteArray& request, bool* imageAccepted)
{
    if (!erased_)
        return refuse(QStringLiteral("firmware flag before an erase"));
    // Data of a block without a start request is not in image_, so it is left out of the check.
    if (blockOpen_ && !block_.isEmpty())
        report_->violation(QStringLiteral("block at %1 left without a start request").arg(image_.size()));
    const FirmwareImage::Verdict verdict = FirmwareImage::check(image_);
    const bool valid = verdict == FirmwareImage::Verdict::Valid && !refusesImages_;
    if (valid) {
        programmedImage_ = image_;
        *imageAccepted = true;
        report_->notice(QStringLiteral("image of %1 bytes programmed").arg(image_.size()));
    } else {
        ++imagesRefused_;
        const QString why = refusesImages_ ? QStringLiteral("this sensor takes no image") : verdictText(verdict);
        report_->notice(QStringLiteral("image of %1 bytes refused: %2").arg(image_.size()).arg(why));
    }
    // Both outcomes end the session, so the next image needs the key, mode, flash check and erase
    // again; programmedImage_ survives.
    endSession();
    // Recorded as a commit so that a resend, which would now find no erase and be refused, gets
    // this answer instead.
    return committed(request, reply(valid ? kConfirm : 0));
}

QByteArray SimUpdater::committed(const QByteArray& request, const QByteArray& answer)
{
    lastCommit_ = request;
    lastCommitAnswer_ = answer;
    return answer;
}

QByteArray SimUpdater::refuse(const QString& violation) const
{
    report_->violation(violation);
    return reply(0);
}

QByteArray SimUpdater::reply(quint8 value) const
{
    const char bytes[] = { char(answerCode_), char(value) };
    return QByteArray(bytes, kAnswerDlc);
}

void SimUpdater::endSession()
{
    keyAccepted_ = mode_ = flashChecked_ = erased_ = blockOpen_ = false;
    block_.clear();
    image_.clear();
}
