/*
 * Verifies and builds firmware images. check reads the body words of a device through
 * Checksum::add and compares the two running sums with the two trailing words. checksumOf and
 * withChecksum run the same sums over an in-memory body. All words are read and written
 * little-endian.
 */
#include "FirmwareImage.h"

#include <QBuffer>
#include <QtEndian>

namespace {
bool readWord(QIODevice& device, quint32* word)
{
    uchar bytes[4];
    if (device.read(reinterpret_cast<char*>(bytes), 4) != 4)
        return false;
    *word = qFromLittleEndian<quint32>(bytes);
    return true;
}

void appendWord(QByteArray* out, quint32 word)
{
    uchar bytes[4];
    qToLittleEndian(word, bytes);
    out->append(reinterpret_cast<const char*>(bytes), 4);
}
}

void FirmwareImage::Checksum::add(quint32 word)
{
    // End-around carry sums: A folds the words, B folds the running A.
    const quint64 first = quint64(a) + word;
    const auto s = quint32(first);
    const quint32 c1 = quint32(first >> 32);
    a = s + c1;
    const quint64 second = quint64(b) + s;
    const quint32 c2 = quint32(second >> 32);
    b = quint32(second) + c1 + c2;
}

FirmwareImage::Verdict FirmwareImage::check(QIODevice& image)
{
    const qint64 size = image.size();
    if (size % 4 != 0)
        return Verdict::BadLength;
    if (size >= kMaxSize)
        return Verdict::TooLarge;
    if (!image.seek(0))
        return Verdict::ReadError;
    Checksum sum;
    // Every word except the last two is summed. A 16-byte image sums bytes 0 to 7 and compares
    // bytes 8 to 15, and an image under 8 bytes sums nothing.
    for (qint64 words = size > 8 ? (size - 8) / 4 : 0; words > 0; --words) {
        quint32 word = 0;
        if (!readWord(image, &word))
            return Verdict::ReadError;
        sum.add(word);
    }
    quint32 x = 0;
    quint32 y = 0;
    if (!readWord(image, &x) || !readWord(image, &y))
        return Verdict::BadChecksum; // fewer than two checksum words
    return (x == sum.a && y == sum.b) ? Verdict::Valid : Verdict::BadChecksum;
}

FirmwareImage::Verdict FirmwareImage::check(const QByteArray& image)
{
    // The bytes go through the same device path, so both overloads give the same verdict for the
    // same bytes.
    QBuffer buffer;
    buffer.setData(image);
    buffer.open(QIODevice::ReadOnly);
    return check(buffer);
}

FirmwareImage::Checksum FirmwareImage::checksumOf(const QByteArray& body)
{
    Checksum sum;
    // Bytes after the last whole word are left out of the sums.
    for (int offset = 0; offset + 4 <= body.size(); offset += 4)
        sum.add(qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(body.constData() + offset)));
    return sum;
}

QByteArray FirmwareImage::withChecksum(const QByteArray& body)
{
    const Checksum sum = checksumOf(body);
    QByteArray image = body;
    appendWord(&image, sum.a);
    appendWord(&image, sum.b);
    return image;
}
