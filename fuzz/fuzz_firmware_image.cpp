// Any file offered as a firmware image through the image check. The verdict must follow from the
// length and the two trailing checksum words alone, whatever the content.
#include "FirmwareImage.h"
#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const QByteArray image = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), int(size));
    using Verdict = FirmwareImage::Verdict;
    Verdict expected = Verdict::BadChecksum;
    if (size % 4 != 0)
        expected = Verdict::BadLength;
    else if (qint64(size) >= FirmwareImage::kMaxSize)
        expected = Verdict::TooLarge;
    else if (size >= 8 && FirmwareImage::withChecksum(image.left(int(size) - 8)) == image)
        expected = Verdict::Valid;
    FUZZ_REQUIRE(FirmwareImage::check(image) == expected);
    return 0;
}
