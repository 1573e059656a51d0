/*
 * Drives one firmware update as a chain of steps, each step a member function passed on as the
 * next Step. request and requestUnchecked queue a frame for when the engine is idle, and
 * continueAfter then runs the next step, restarts the block or waits out late answers. check and
 * checkAnswer end the run through finish. The steps share the open file, the counters of the block
 * being programmed and updaterReady_, which each answer overwrites. A run goes revision, key,
 * mode, flash check, erase with status polls, programming block by block, then the firmware flag.
 */
#include "FirmwareUpdateJob.h"

#include "FirmwareImage.h"
#include "OrvelCodec.h"
#include "OrvelProtocol.h"
#include "SensorRequests.h"

#include <QDateTime>
#include <QFileInfo>

using Failure = UpdateResult::Failure;
using Outcome = UpdateResult::Outcome;
using OrvelProtocol::kBlockSize;
using OrvelProtocol::kChunkSize;

FirmwareUpdateJob::FirmwareUpdateJob(
    RequestEngine& engine, Clock& clock, Issue issue, Address address, QObject* parent)
    : QObject(parent)
    , engine_(engine)
    , issue_(std::move(issue))
    , address_(std::move(address))
    , pauseTimer_(clock.createTimer())
    , key_(OrvelProtocol::programmingKey())
{
}

FirmwareUpdateJob::~FirmwareUpdateJob() = default;

bool FirmwareUpdateJob::start(const QString& fileName)
{
    if (running_) {
        log(LogEntry::line(tr("Обновление ПО уже выполняется, повторный запуск отклонён"), LogEntry::Severity::Error));
        return false;
    }
    // running_ is set before started is emitted, so a slot that calls start again is refused.
    running_ = true;
    abortRequested_ = false;
    updaterReady_ = false;
    restarts_.clear();
    emit started();
    log(LogEntry::line(QString(59, QLatin1Char('*'))));
    log(LogEntry::line(tr("Обновление ПО")));
    enterStage(UpdateStage::CheckingFile);
    // A missing or invalid file ends the run inside this call, so finished has already been
    // emitted when start returns true.
    if (!printFileInfo(fileName))
        finish(Outcome::Failed, Failure::FileMissing, tr("Ошибка! Указанный файл не существует"));
    else if (openImage(fileName))
        readRevision();
    return true;
}

bool FirmwareUpdateJob::printFileInfo(const QString& fileName)
{
    const QFileInfo info(fileName);
    log(LogEntry::line(tr("Файл прошивки \"%1\"").arg(fileName)));
    if (!info.exists()) {
        log(LogEntry::append(tr("Ошибка! Указанный файл не существует")));
        return false;
    }
    log(LogEntry::line(tr("Размер %1 байт").arg(info.size())));
    log(LogEntry::line(tr("Изменен %1").arg(info.lastModified().toString(Qt::TextDate))));
    return true;
}

bool FirmwareUpdateJob::openImage(const QString& fileName)
{
    log(LogEntry::line(tr("Проверка данных файла... ")));
    // Unbuffered, so that a file changed under the tool shows at the next chunk, not 16 KiB later.
    file_.setFileName(fileName);
    if (!file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return check(false, Failure::FileUnreadable, tr("Невозможно открыть указанный файл для чтения"), true);
    // The size that was checked is the size programmed; a file that shrinks later is caught below.
    imageSize_ = file_.size();
    QString problem;
    // imageSize_ is the whole file, so the two checksum words are programmed along with the body.
    switch (FirmwareImage::check(file_)) {
    case FirmwareImage::Verdict::Valid:
        break;
    case FirmwareImage::Verdict::BadLength:
        problem = tr("Некорректный файл");
        break;
    case FirmwareImage::Verdict::TooLarge:
        problem = tr("Размер файла превышает максимально допустимый");
        break;
    case FirmwareImage::Verdict::BadChecksum:
        problem = tr("Некорректная контрольная сумма файла");
        break;
    case FirmwareImage::Verdict::ReadError:
        problem = tr("Ошибка чтения файла: %1").arg(file_.errorString());
        break;
    }
    if (!problem.isEmpty())
        return check(false, Failure::ImageInvalid, problem, false);
    log(LogEntry::append(QStringLiteral("OK"), LogEntry::Severity::Ok));
    return true;
}

void FirmwareUpdateJob::readRevision()
{
    enterStage(UpdateStage::Unlocking);
    request(&SensorRequests::readFirmwareRevision, false, &FirmwareUpdateJob::writeKey);
}

void FirmwareUpdateJob::writeKey()
{
    const QByteArray key = key_;
    // The key is copied now, so a setProgrammingKey call made while the request waits for the line
    // does not change what is sent.
    request([key](int address) { return SensorRequests::updaterKey(address, key); }, true,
        &FirmwareUpdateJob::enterProgrammingMode);
}

void FirmwareUpdateJob::enterProgrammingMode()
{
    request(&SensorRequests::updaterMode, true, &FirmwareUpdateJob::checkFlash);
}

void FirmwareUpdateJob::checkFlash()
{
    request(&SensorRequests::updaterCheckFlash, false, &FirmwareUpdateJob::afterFlashCheck);
}

void FirmwareUpdateJob::afterFlashCheck()
{
    pause(kFlashCheckPauseMs, &FirmwareUpdateJob::readFlashStatus);
}

void FirmwareUpdateJob::readFlashStatus()
{
    request(&SensorRequests::updaterStatus, false, &FirmwareUpdateJob::flashStatusRead);
}

void FirmwareUpdateJob::flashStatusRead()
{
    // The mark lands on the flash check's line: the status request logs nothing.
    if (check(updaterReady_, Failure::FlashNotReady, tr("Ошибка чтения ID Flash"), true))
        erase();
}

void FirmwareUpdateJob::erase()
{
    enterStage(UpdateStage::Erasing);
    // The erase's own answer is not awaited as a verdict: the status polls tell.
    requestUnchecked(&SensorRequests::updaterErase, &FirmwareUpdateJob::eraseStarted);
}

void FirmwareUpdateJob::eraseStarted()
{
    request(&SensorRequests::updaterStatus, false, &FirmwareUpdateJob::waitForErase);
}

void FirmwareUpdateJob::waitForErase()
{
    emit progressChanged(0);
    eraseWaitedMs_ = 0;
    if (updaterReady_)
        endErase();
    else
        pause(kErasePollMs, &FirmwareUpdateJob::pollErase);
}

void FirmwareUpdateJob::pollErase()
{
    eraseWaitedMs_ += kErasePollMs;
    // Progress is the share of the wait limit spent, one percent per 300 ms, so it reads 10 after
    // 3000 ms.
    emit progressChanged(eraseWaitedMs_ / (kEraseWaitLimitMs / 100));
    request(&SensorRequests::updaterStatus, false, &FirmwareUpdateJob::erasePolled);
}

void FirmwareUpdateJob::erasePolled()
{
    // The wait grows by 100 ms and reaches exactly 30000, so the equality ends the polling after
    // 300 polls. endErase then fails the run unless the last status said ready.
    if (updaterReady_ || eraseWaitedMs_ == kEraseWaitLimitMs)
        endErase();
    else
        pause(kErasePollMs, &FirmwareUpdateJob::pollErase);
}

void FirmwareUpdateJob::endErase()
{
    emit progressChanged(100);
    if (check(updaterReady_, Failure::EraseTimeout, tr("Ошибка стирания Flash. Timeout"), true))
        startProgramming();
}

void FirmwareUpdateJob::startProgramming()
{
    enterStage(UpdateStage::Programming);
    log(LogEntry::line(tr("Программирование... ")));
    // FirmwareImage::check left the read position after the checksum words, so programming must
    // rewind to the start.
    file_.seek(0);
    emit progressChanged(0);
    blockAddress_ = 0;
    sent_ = 0;
    programBlock();
}

void FirmwareUpdateJob::programBlock()
{
    if (sent_ == imageSize_) {
        endProgramming();
        return;
    }
    // A block starts where the previous one ended. Its restart count is reset here, so each block
    // may be restarted kBlockRestartLimit times.
    blockOffset_ = blockAddress_;
    blockRestarts_ = 0;
    sendHeader();
}

void FirmwareUpdateJob::sendHeader()
{
    const quint32 offset = blockOffset_;
    request([offset](int address) { return SensorRequests::updaterHeader(address, offset); }, false,
        &FirmwareUpdateJob::startBlock, Ambiguity::RestartBlock);
}

// A request of this block went out more than once, so the updater may hold a chunk twice: after
// the late answers, the whole block goes again from its header, which starts it afresh.
void FirmwareUpdateJob::restartBlock()
{
    // With the limit at 3, the fourth ambiguous answer within one block ends the run as
    // BlockAmbiguous.
    if (blockRestarts_ == kBlockRestartLimit) {
        check(false, Failure::BlockAmbiguous,
            tr("Блок со смещением %1 не записан: ответы неоднозначны после %2 перезапусков")
                .arg(blockOffset_)
                .arg(kBlockRestartLimit),
            false);
        return;
    }
    ++blockRestarts_;
    // restarts_ holds one entry per restarted block, carrying that block's latest count. A new
    // entry starts only when the offset differs from the last entry's offset.
    if (restarts_.isEmpty() || restarts_.last().offset != blockOffset_)
        restarts_.append(UpdateResult::BlockRestarts { blockOffset_, 0 });
    restarts_.last().count = blockRestarts_;
    log(LogEntry::line(tr("Перезапуск блока со смещением %1 (%2 из %3)...")
                           .arg(blockOffset_)
                           .arg(blockRestarts_)
                           .arg(kBlockRestartLimit)));
    // After the drain, the file, sent_ and blockAddress_ go back to the block's start so its
    // chunks are read again. This timer path runs no step check, so an abort takes effect at the
    // header's answer.
    pauseTimer_->start(kDrainMs, [this] {
        file_.seek(blockOffset_);
        sent_ = blockOffset_;
        blockAddress_ = blockOffset_;
        sendHeader();
    });
}

void FirmwareUpdateJob::startBlock()
{
    blockBytes_ = 0;
    programChunk();
}

void FirmwareUpdateJob::programChunk()
{
    // Never read past the checked size: a file that grew adds nothing to the image.
    const qint64 n = file_.read(reinterpret_cast<char*>(chunk_), qMin<qint64>(kChunkSize, imageSize_ - sent_));
    if (n < 0) {
        check(false, Failure::FileReadError, tr("Ошибка чтения файла прошивки: %1").arg(file_.errorString()), false);
        return;
    }
    // A short read is accepted only as the image's last chunk. A file that shrank returns fewer
    // bytes, or 0, before imageSize_ is reached.
    if (n < kChunkSize && sent_ + n != imageSize_) {
        check(false, Failure::FileChanged, tr("Файл прошивки изменился во время программирования"), false);
        return;
    }
    chunkSize_ = int(n);
    blockAddress_ += quint32(n);
    sent_ += n;
    blockBytes_ += chunkSize_;
    // The builder reads chunk_ only when the engine is idle. chunk_ is not refilled before this
    // request is answered, because the next read happens only from chunkSent.
    request([this, size = chunkSize_](int address) { return SensorRequests::updaterData(address, chunk_, size); },
        false, &FirmwareUpdateJob::chunkSent, Ambiguity::RestartBlock);
}

void FirmwareUpdateJob::chunkSent()
{
    // A full chunk with room left in the block sends another chunk, and a short chunk or a full
    // block commits the block. If an image ends on a whole chunk inside a block, the next read
    // returns 0 bytes, so one data request without bytes goes out before the commit.
    if (chunkSize_ == kChunkSize && blockBytes_ < kBlockSize)
        programChunk();
    else
        request(&SensorRequests::updaterStartProgramming, false, &FirmwareUpdateJob::blockCommitted);
}

void FirmwareUpdateJob::blockCommitted()
{
    // The percentage counts bytes of the checked file sent so far: 3000 of 12000 bytes gives 25.
    emit progressChanged(int(sent_ * 100 / imageSize_));
    programBlock();
}

void FirmwareUpdateJob::endProgramming()
{
    log(LogEntry::append(tr("ОК"), LogEntry::Severity::Ok));
    emit progressChanged(100);
    enterStage(UpdateStage::Finalising);
    // The flag request is issued directly, so resends are not examined. An acknowledged answer
    // counts as success unless it is the updater's refusal for kUpdrWriteFlag.
    engine_.whenIdle([this] {
        issue_(SensorRequests::updaterWriteFlag(address_()), [this](const RequestResult& result) {
            // Once the flag is written there is nothing left to stop: a late abort changes nothing.
            if (!result.acknowledged())
                checkAnswer(result, false);
            else if (OrvelCodec::updaterRefused(result.answer, OrvelProtocol::kUpdrWriteFlag))
                check(false, Failure::ImageRefused, tr("Датчик отклонил прошивку"), false);
            else
                finish(Outcome::Succeeded, Failure::None, QString());
        });
    });
}

void FirmwareUpdateJob::request(const Builder& build, bool printOk, Step next, Ambiguity onResend)
{
    // The frame is built only at the engine's idle call, so address_ is read when the frame goes
    // out. The callbacks capture this, so the job must outlive them.
    engine_.whenIdle([this, build, printOk, next, onResend] {
        issue_(build(address_()), [this, printOk, next, onResend](const RequestResult& result) {
            if (checkAnswer(result, printOk))
                continueAfter(result, next, onResend);
        });
    });
}

void FirmwareUpdateJob::requestUnchecked(const Builder& build, Step next)
{
    engine_.whenIdle([this, build, next] {
        issue_(build(address_()),
            [this, next](const RequestResult& result) { continueAfter(result, next, Ambiguity::DrainFirst); });
    });
}

void FirmwareUpdateJob::continueAfter(const RequestResult& result, Step next, Ambiguity onResend)
{
    // Only the answer to its own status request tells whether the updater is ready.
    const OrvelCodec::Decoded answer = OrvelCodec::decode(result.answer);
    const auto* status = std::get_if<OrvelCodec::UpdaterStatus>(&answer);
    // Any other answer clears the flag, so it reflects only the most recent answer.
    updaterReady_ = status && status->ready;
    // Unanswered, the link is closed by now: nothing late can come.
    if (result.resends == 0 || !result.acknowledged())
        (this->*next)();
    else if (onResend == Ambiguity::RestartBlock)
        restartBlock();
    else
        pause(kDrainMs, next);
}

void FirmwareUpdateJob::pause(int ms, Step next)
{
    pauseTimer_->start(ms, [this, next] { (this->*next)(); });
}

bool FirmwareUpdateJob::checkAnswer(const RequestResult& result, bool printOk)
{
    // A cancelled request is reported as LinkLost and any other unacknowledged outcome as
    // NoAnswer. The operator sees the same message for both.
    const Failure failure
        = result.outcome == RequestResult::Outcome::Cancelled ? Failure::LinkLost : Failure::NoAnswer;
    return check(result.acknowledged(), failure, tr("Нет ответа от устройства!"), printOk);
}

bool FirmwareUpdateJob::check(bool ok, Failure failure, const QString& message, bool printOk)
{
    // An abort asked for meanwhile turns the next passed step into the end of the run.
    const bool aborted = ok && abortRequested_;
    // A failed step reports its own failure even when an abort was asked for. printOk appends the
    // mark to the line that the step opened.
    if (ok && !aborted) {
        if (printOk)
            log(LogEntry::append(tr("ОК"), LogEntry::Severity::Ok));
        return true;
    }
    const QString reason = aborted ? tr("Обновление прервано") : message;
    log(LogEntry::append(tr("ошибка! %1").arg(reason), LogEntry::Severity::Error));
    finish(aborted ? Outcome::Aborted : Outcome::Failed, aborted ? Failure::None : failure, reason);
    return false;
}

void FirmwareUpdateJob::enterStage(UpdateStage stage)
{
    stage_ = stage;
    emit stageChanged(stage);
}

void FirmwareUpdateJob::finish(Outcome outcome, Failure failure, const QString& reason)
{
    // The pause timer is stopped so that no pending step runs after the result. running_ is
    // cleared before finished is emitted, so a slot may start a new run, and stage_ records where
    // this run ended.
    pauseTimer_->stop();
    file_.close();
    running_ = false;
    abortRequested_ = false;
    UpdateResult result;
    result.outcome = outcome;
    result.stage = stage_;
    result.failure = failure;
    result.reason = reason;
    result.restarts = restarts_;
    emit finished(result);
}
