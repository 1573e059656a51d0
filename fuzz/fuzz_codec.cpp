// The receive side without the client: bytes from the port, cut into chunks of any size, through line
// assembly and extraction; and arbitrary frames through the codec's decoder. Chunks, lines and
// payloads sit in buffers of their exact size, so AddressSanitizer sees any read past them. Besides,
// every line must be one bounded terminated line, every packet a well-formed CAN frame that reads
// the same into a reused packet as into a fresh one, and every decoded value of its kind and range.
#include "FuzzCheck.h"
#include "OrvelCodec.h"
#include "SlcanCodec.h"
#include "SlcanLineAssembler.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <memory>
#include <string>

using namespace OrvelCodec;

namespace {
// Bytes in a heap block of exactly their size, seen through a QByteArray that does not copy them.
class ExactBytes {
public:
    ExactBytes(const char* data, size_t size)
        : bytes_(new char[size])
        , size_(int(size))
    {
        std::copy(data, data + size, bytes_.get());
    }
    QByteArray view() const { return QByteArray::fromRawData(bytes_.get(), size_); }

private:
    std::unique_ptr<char[]> bytes_;
    int size_;
};

void checkTarget(const TargetReport& target)
{
    FUZZ_REQUIRE(target.id >= 0 && target.id <= 255);
    FUZZ_REQUIRE(target.range >= 0 && target.range <= 65535 && target.range == std::floor(target.range));
    FUZZ_REQUIRE(target.speed >= -51.15f && target.speed <= 51.2f);
    // Steps of 0.05.
    FUZZ_REQUIRE(std::fabs(target.speed * 20 - std::round(target.speed * 20)) < 1e-3);
    FUZZ_REQUIRE(target.snr >= 0 && target.snr <= 255);
}

void checkSetting(const SettingAnswer& answer)
{
    FUZZ_REQUIRE(answer.code >= 0 && answer.code <= 127 && answer.code != OrvelProtocol::kCodeFirmwareRevision);
    switch (answer.code) {
    case OrvelProtocol::kCodeSensorId:
    case OrvelProtocol::kCodeSensitivity:
        FUZZ_REQUIRE(answer.value >= -128 && answer.value <= 127);
        break;
    case OrvelProtocol::kCodeMeasEnable:
    case OrvelProtocol::kCodeTxMode:
    case OrvelProtocol::kCodeDiagnostic:
        FUZZ_REQUIRE(answer.value == 0 || answer.value == 1);
        break;
    case OrvelProtocol::kCodeThreshold:
        FUZZ_REQUIRE(answer.value >= 0 && answer.value <= 0xFFFFFF);
        break;
    default:
        FUZZ_REQUIRE(answer.value == 0);
    }
}

void checkRevision(const RevisionAnswer& answer)
{
    for (const int part : { answer.major, answer.minor, answer.build })
        FUZZ_REQUIRE(part >= -128 && part <= 127);
}

void checkDecoded(const CanPacket& frame)
{
    const PacketKind kind = kindOf(frame.id);
    const Decoded decoded = decode(frame);
    if (const auto* count = std::get_if<TargetCount>(&decoded)) {
        FUZZ_REQUIRE(kind == PacketKind::TargetStatus);
        FUZZ_REQUIRE(count->count >= 0 && count->count <= 255);
    } else if (const auto* info = std::get_if<TargetInfo>(&decoded)) {
        FUZZ_REQUIRE(kind == PacketKind::TargetInfo);
        checkTarget(info->target);
    } else if (const auto* selected = std::get_if<SelectedTarget>(&decoded)) {
        FUZZ_REQUIRE(kind == PacketKind::OrvelInfo);
        checkTarget(selected->target);
    } else if (const auto* setting = std::get_if<SettingAnswer>(&decoded)) {
        FUZZ_REQUIRE(kind == PacketKind::RadarBack);
        checkSetting(*setting);
    } else if (const auto* revision = std::get_if<RevisionAnswer>(&decoded)) {
        FUZZ_REQUIRE(kind == PacketKind::RadarBack);
        checkRevision(*revision);
    } else if (std::holds_alternative<UpdaterStatus>(decoded)) {
        FUZZ_REQUIRE(kind == PacketKind::UpdaterResponse);
    } else {
        // Target kinds decode whatever their payload.
        FUZZ_REQUIRE(
            kind != PacketKind::TargetStatus && kind != PacketKind::TargetInfo && kind != PacketKind::OrvelInfo);
    }
}

void checkLine(SlcanLine line, CanPacket* reused)
{
    FUZZ_REQUIRE(line.size() >= 1 && line.size() <= SlcanLineAssembler::kMaxLineLength);
    FUZZ_REQUIRE(SlcanCodec::isTerminator(line.at(line.size() - 1)));
    for (int k = 0; k + 1 < line.size(); ++k)
        FUZZ_REQUIRE(!SlcanCodec::isTerminator(line.at(k)));
    if (!SlcanCodec::isDataLine(line))
        return;
    const ExactBytes exact(line.constData(), size_t(line.size()));
    CanPacket fresh;
    const bool parsed = SlcanCodec::parseFrame(exact.view(), &fresh);
    FUZZ_REQUIRE(SlcanCodec::parseFrame(exact.view(), reused) == parsed);
    if (!parsed)
        return;
    FUZZ_REQUIRE(fresh.id >= 0 && fresh.id <= 0xFFF);
    FUZZ_REQUIRE(fresh.dlc >= 0 && fresh.dlc <= 15);
    FUZZ_REQUIRE(fresh.data.size() == fresh.dlc);
    FUZZ_REQUIRE(reused->id == fresh.id && reused->dlc == fresh.dlc && reused->data == fresh.data);
    checkDecoded(fresh);
}

void fuzzStream(FuzzedDataProvider* input)
{
    SlcanLineAssembler assembler;
    CanPacket reused;
    while (input->remaining_bytes() > 0) {
        const std::string text = input->ConsumeRandomLengthString(64);
        const ExactBytes chunk(text.data(), text.size());
        assembler.feed(chunk.view(), [&reused](SlcanLine line) { checkLine(line, &reused); });
        FUZZ_REQUIRE(assembler.pendingBytes() >= 0 && assembler.pendingBytes() < SlcanLineAssembler::kMaxLineLength);
    }
}

void fuzzFrames(FuzzedDataProvider* input)
{
    while (input->remaining_bytes() > 0) {
        // The length is the frame's claim; the decoder must keep to the bytes there are.
        const int id = input->ConsumeIntegral<int>();
        const int dlc = input->ConsumeIntegralInRange(0, 15);
        const std::string data = input->ConsumeRandomLengthString(16);
        const ExactBytes payload(data.data(), data.size());
        checkDecoded(CanPacket { id, dlc, payload.view() });
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FuzzedDataProvider input(bytes, size);
    if (input.ConsumeBool())
        fuzzStream(&input);
    else
        fuzzFrames(&input);
    return 0;
}
