#pragma once

#include <QByteArray>
#include <QIODevice>

// A firmware image is 32-bit little-endian words followed by two checksum words over them.
class FirmwareImage {
public:
    enum class Verdict { Valid, BadLength, TooLarge, BadChecksum, ReadError };

    static constexpr qint64 kMaxSize = 2000000;
    static constexpr quint32 kChecksumSeed = 0xDEADBEEF;

    // The two checksum words as the image carries them.
    struct Checksum {
        quint32 a = kChecksumSeed;
        quint32 b = kChecksumSeed;
        void add(quint32 word);
    };

    // Checks the image from offset 0 in the order length, size, checksum; leaves the device after
    // the second checksum word when the checksum was read.
    static Verdict check(QIODevice& image);
    static Verdict check(const QByteArray& image);

    static Checksum checksumOf(const QByteArray& body);
    // body with its two checksum words appended; the body's length must be a multiple of 4.
    static QByteArray withChecksum(const QByteArray& body);
};
