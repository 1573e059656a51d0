// Bytes from the port, cut into chunks of any size, through the client's whole receive path: line
// assembly, extraction and dispatch, with the byte logs on or off. Besides what the sanitizers
// catch, every packet handed on must be a well-formed CAN frame and every object list consistent.
#include "FuzzCheck.h"
#include "SensorClient.h"
#include "SerialTopTavik.h"

#include <QCoreApplication>

#include <fuzzer/FuzzedDataProvider.h>

#include <string>

namespace {
void checkPacket(int id, int dlc, const QByteArray& data)
{
    FUZZ_REQUIRE(id >= 0 && id <= 0xFFF);
    FUZZ_REQUIRE(dlc >= 0 && dlc <= 15);
    FUZZ_REQUIRE(data.size() == dlc);
}

void checkObjects(const QVector<int>& ids, const QVector<float>& ranges, const QVector<float>& speeds,
    const QVector<float>& snrs, int size)
{
    FUZZ_REQUIRE(size >= 1 && size <= 256);
    FUZZ_REQUIRE(ids.size() == size && ranges.size() == size && speeds.size() == size && snrs.size() == size);
    for (int k = 0; k < size; ++k) {
        FUZZ_REQUIRE(ids[k] >= 0 && ids[k] <= 255);
        FUZZ_REQUIRE(ranges[k] >= 0 && ranges[k] <= 65535);
        FUZZ_REQUIRE(speeds[k] >= -51.2f && speeds[k] <= 51.2f);
    }
}
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FuzzedDataProvider input(bytes, size);
    SerialTopTavik client;
    client.Init();
    client.SetLogRxByteEn(input.ConsumeBool());
    QObject::connect(&client, &SerialTopTavik::rcv_Pack,
        [](int id, int dlc, const QByteArray& data, const QString&) { checkPacket(id, dlc, data); });
    QObject::connect(&client, &SerialTopTavik::rcvObjs, &checkObjects);
    while (input.remaining_bytes() > 0) {
        const std::string chunk = input.ConsumeRandomLengthString(64);
        client.core()->receive(QByteArray(chunk.data(), int(chunk.size())));
    }
    return 0;
}
