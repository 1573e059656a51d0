/*
 * Builds checksummed images whose body bytes come from a generator seeded with the size, so equal
 * sizes give equal images.
 */
#include "TestImage.h"

#include "FirmwareImage.h"

#include <QRandomGenerator>

QByteArray TestImage::valid(int size)
{
    QByteArray body(size - 8, '\0');
    QRandomGenerator random { quint32(size) };
    for (char& byte : body)
        byte = char(random.bounded(256));
    return FirmwareImage::withChecksum(body);
}
