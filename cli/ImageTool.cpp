/*
 * Checks and builds firmware image files without a sensor. check() lets FirmwareImage::check judge
 * a file; when the file is refused, reason() turns the verdict into a message with the file's own
 * numbers. make() reads a raw body and applies the same word and size rules before checksum words
 * are appended. The output is written atomically through QSaveFile. Both return an exit code with
 * the text to print: kBadImage for an unusable input, and kFailure only when the output cannot be
 * written.
 */
#include "ImageTool.h"

#include "ExitCode.h"
#include "FirmwareImage.h"

#include <QFile>
#include <QSaveFile>
#include <QtEndian>

namespace {
// The two 32-bit checksum words that end every image.
constexpr int kChecksumBytes = 8;

QString checksumText(const FirmwareImage::Checksum& sum)
{
    // Both words as eight upper-case hex digits, separated by one space.
    return ImageTool::hexWord(sum.a) + QLatin1Char(' ') + ImageTool::hexWord(sum.b);
}

// Why a valid-looking file is refused, with the numbers that tell the operator what to fix.
QString reason(FirmwareImage::Verdict verdict, QFile& file)
{
    const qint64 size = file.size();
    switch (verdict) {
    case FirmwareImage::Verdict::Valid:
        return QString();
    case FirmwareImage::Verdict::BadLength:
        return QStringLiteral("%1 bytes is not a whole number of 32-bit words").arg(size);
    case FirmwareImage::Verdict::TooLarge:
        return QStringLiteral("%1 bytes; an image must stay below %2 bytes").arg(size).arg(FirmwareImage::kMaxSize);
    case FirmwareImage::Verdict::ReadError:
        return QStringLiteral("read error: %1").arg(file.errorString());
    case FirmwareImage::Verdict::BadChecksum:
        break;
    }
    // Only a BadChecksum verdict reaches this point; a file of, say, 6 bytes cannot even hold the
    // two words, so no body is split off.
    if (size < kChecksumBytes)
        return QStringLiteral("%1 bytes: too short to hold the two checksum words").arg(size);
    // The whole file is read again from its start, whatever position the check left.
    file.seek(0);
    const QByteArray image = file.readAll();
    // The body is everything but the last 8 bytes. A 1032-byte file has a 1024-byte body, and the
    // carried words are read little-endian at offsets 1024 and 1028.
    const QByteArray body = image.left(image.size() - kChecksumBytes);
    const auto* tail = reinterpret_cast<const uchar*>(image.constData() + body.size());
    FirmwareImage::Checksum carried;
    carried.a = qFromLittleEndian<quint32>(tail);
    carried.b = qFromLittleEndian<quint32>(tail + 4);
    return QStringLiteral("checksum words %1 do not match the body's %2")
        .arg(checksumText(carried), checksumText(FirmwareImage::checksumOf(body)));
}
}

QString ImageTool::hexWord(quint32 word)
{
    // Zero-padded to eight digits: 0x1A2B gives "00001A2B".
    return QStringLiteral("%1").arg(word, 8, 16, QLatin1Char('0')).toUpper();
}

ImageTool::Outcome ImageTool::check(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return { ExitCode::kBadImage, QStringLiteral("%1: cannot read: %2").arg(path, file.errorString()) };
    const FirmwareImage::Verdict verdict = FirmwareImage::check(file);
    if (verdict != FirmwareImage::Verdict::Valid)
        return { ExitCode::kBadImage, QStringLiteral("%1: invalid image: %2").arg(path, reason(verdict, file)) };
    // The checksum is computed over the body only, so the carried words at the end are left out of
    // it.
    file.seek(0);
    const FirmwareImage::Checksum sum = FirmwareImage::checksumOf(file.read(file.size() - kChecksumBytes));
    return { ExitCode::kSuccess,
        QStringLiteral("%1: valid image, %2 bytes, checksum %3").arg(path).arg(file.size()).arg(checksumText(sum)) };
}

ImageTool::Outcome ImageTool::make(const QString& rawPath, const QString& outPath)
{
    QFile raw(rawPath);
    if (!raw.open(QIODevice::ReadOnly))
        return { ExitCode::kBadImage, QStringLiteral("%1: cannot read: %2").arg(rawPath, raw.errorString()) };
    const qint64 size = raw.size();
    // A raw body must be whole 32-bit words, the same rule the image check applies.
    if (size % 4 != 0)
        return { ExitCode::kBadImage,
            QStringLiteral("%1: %2 bytes is not a whole number of 32-bit words").arg(rawPath).arg(size) };
    // The limit counts the 8 checksum words still to be added, so the raw body must stay 8 bytes
    // further below kMaxSize than an image.
    if (size + kChecksumBytes >= FirmwareImage::kMaxSize)
        return { ExitCode::kBadImage,
            QStringLiteral("%1: %2 bytes; with its checksum words an image must stay below %3 bytes")
                .arg(rawPath)
                .arg(size)
                .arg(FirmwareImage::kMaxSize) };
    const QByteArray body = raw.readAll();
    // A read shorter than the size the file reported is treated as a read error.
    if (body.size() != size)
        return { ExitCode::kBadImage, QStringLiteral("%1: read error: %2").arg(rawPath, raw.errorString()) };
    const QByteArray image = FirmwareImage::withChecksum(body);

    QSaveFile out(outPath);
    // QSaveFile writes to a temporary file and replaces the output only at commit(), so a failed
    // write leaves any existing output file as it was.
    if (!out.open(QIODevice::WriteOnly) || out.write(image) != image.size() || !out.commit())
        return { ExitCode::kFailure, QStringLiteral("%1: cannot write: %2").arg(outPath, out.errorString()) };
    return { ExitCode::kSuccess,
        QStringLiteral("%1: valid image, %2 bytes, checksum %3")
            .arg(outPath)
            .arg(image.size())
            .arg(checksumText(FirmwareImage::checksumOf(body))) };
}
