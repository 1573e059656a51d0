/*
 * Makes seeded, repeatable line noise. next draws one of eight kinds of piece, and burst joins
 * several pieces. pick, hexDigits and junk all draw from the one mt19937, so the bytes depend only
 * on the seed and the order of calls.
 */
#include "SimGarbage.h"

#include "SlcanCodec.h"

namespace {
enum Kind { Junk, LoneCr, Bell, Extended, Remote, ExtendedRemote, Acknowledge, OverLong, KindCount };
}

bool SimGarbage::due()
{
    // Four equally likely values, one of them zero: a one-in-four chance.
    return pick(0, 3) == 0;
}

QByteArray SimGarbage::next()
{
    switch (pick(0, KindCount - 1)) {
    case Junk:
        // 1 to 12 junk bytes, closed by CR or BEL with even odds.
        return junk(pick(1, 12)) + (pick(0, 1) ? SlcanCodec::kCarriageReturn : SlcanCodec::kBell);
    case LoneCr:
        return QByteArray(1, SlcanCodec::kCarriageReturn);
    case Bell:
        return QByteArray(1, SlcanCodec::kBell);
    case Extended: {
        const int dlc = pick(0, 8);
        // The DLC digit matches the data length: dlc 3 gives 3 and then 6 hex digits.
        return "T" + hexDigits(8) + QByteArray::number(dlc) + hexDigits(2 * dlc) + SlcanCodec::kCarriageReturn;
    }
    case Remote:
        return "r" + hexDigits(3) + QByteArray::number(pick(0, 8)) + SlcanCodec::kCarriageReturn;
    case ExtendedRemote:
        return "R" + hexDigits(8) + QByteArray::number(pick(0, 8)) + SlcanCodec::kCarriageReturn;
    case Acknowledge:
        return QByteArray("z\r");
    // Reached only by OverLong, since pick never returns KindCount.
    default:
        return junk(pick(40, 60)) + SlcanCodec::kCarriageReturn; // longer than any adapter line
    }
}

QByteArray SimGarbage::burst(int pieces)
{
    QByteArray bytes;
    for (int k = 0; k < pieces; ++k)
        bytes += next();
    return bytes;
}

int SimGarbage::pick(int low, int high)
{
    return std::uniform_int_distribution<int>(low, high)(random_);
}

QByteArray SimGarbage::hexDigits(int count)
{
    static const char kDigits[] = "0123456789ABCDEF";
    QByteArray digits;
    for (int k = 0; k < count; ++k)
        digits.append(kDigits[pick(0, 15)]);
    return digits;
}

QByteArray SimGarbage::junk(int length)
{
    QByteArray bytes;
    while (bytes.size() < length) {
        const char byte = char(pick(0, 255));
        // Terminators are redrawn, so a piece ends only at its own last byte. A leading 't' is
        // redrawn, so junk never starts like a t-line. The loop keeps drawing until the length is
        // reached.
        if (SlcanCodec::isTerminator(byte) || (bytes.isEmpty() && byte == 't'))
            continue;
        bytes.append(byte);
    }
    return bytes;
}
