#pragma once

#include <QByteArray>

// Firmware images for tests.
class TestImage {
public:
    // A valid image of `size` bytes: a body of repeatable pseudo-random bytes and its two checksum words.
    static QByteArray valid(int size);
};
