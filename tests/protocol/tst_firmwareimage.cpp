/*
 * Tests the firmware image checks in two ways. FirmwareImage::check, checksumOf and withChecksum
 * are called directly on byte arrays, and the client's firmwareUpdate is given files it must
 * refuse before sending anything. An image is a body followed by two little-endian 32-bit checksum
 * words. The fixtures are the empty body, whose words are both DEADBEEF, and "abcd" with its
 * checksum, from which single-byte changes are made. The update tests watch busyChanged go true
 * and then false, read the log lines, and require trm_Pack to stay silent.
 */
#include "ClientThread.h"
#include "FirmwareImage.h"
#include "LogRecorder.h"

#include <QFileInfo>
#include "QueuedSpy.h"
#include <QTemporaryDir>
#include <QtTest>

// Lets the enum be used as a QTest data column and with QFETCH.
Q_DECLARE_METATYPE(FirmwareImage::Verdict)

namespace {
const QByteArray kEmptyBodyImage = QByteArray::fromHex("EFBEADDEEFBEADDE");
const QByteArray kAbcdImage = "abcd" + QByteArray::fromHex("5121114341E0BE21");

// A negative index counts from the end, so -1 changes the last checksum byte.
QByteArray withByte(QByteArray image, int index, char value)
{
    image[index < 0 ? image.size() + index : index] = value;
    return image;
}

// Always writes image.bin, so each call in the same directory replaces the previous file.
QString writeFile(const QTemporaryDir& dir, const QByteArray& content)
{
    const QString path = dir.filePath("image.bin");
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(content);
    return path;
}
}

class tst_FirmwareImage : public QObject {
    Q_OBJECT
private slots:
    void verdicts_data();
    void verdicts();
    void checksumOfWorkedExamples();
    void updateRefusesBadImages_data();
    void updateRefusesBadImages();
    void missingFileStopsBeforeAnyRequest();
    void fileInformation();
};

void tst_FirmwareImage::verdicts_data()
{
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<FirmwareImage::Verdict>("verdict");
    using V = FirmwareImage::Verdict;

    QTest::newRow("empty body, both words DEADBEEF") << kEmptyBodyImage << V::Valid;
    QTest::newRow("abcd with its checksum") << kAbcdImage << V::Valid;
    QTest::newRow("first byte changed") << withByte(kAbcdImage, 0, 0x62) << V::BadChecksum;
    QTest::newRow("last byte changed") << withByte(kAbcdImage, -1, 0x22) << V::BadChecksum;
    // Eight zero bytes pass the length check, but their words do not match the empty body's
    // checksum.
    QTest::newRow("8 bytes that are not DEADBEEF") << QByteArray(8, '\0') << V::BadChecksum;
    // Six is not a multiple of four, and length is judged before anything else, so this gives
    // BadLength rather than BadChecksum.
    QTest::newRow("6 bytes: length before anything else") << QByteArray(6, '\0') << V::BadLength;
    // Zero and four bytes pass the length check but lack two full words, so both are reported as
    // BadChecksum.
    QTest::newRow("0 bytes: no checksum words") << QByteArray() << V::BadChecksum;
    QTest::newRow("4 bytes: one checksum word") << QByteArray::fromHex("EFBEADDE") << V::BadChecksum;
    // withChecksum adds 8 bytes. 1999988 + 8 = 1999996 is still Valid, while 1999992 + 8 = 2000000
    // is TooLarge even with a correct checksum.
    QTest::newRow("largest allowed size") << FirmwareImage::withChecksum(QByteArray(1999988, '\x5A')) << V::Valid;
    QTest::newRow("2 000 000 bytes even with a right checksum")
        << FirmwareImage::withChecksum(QByteArray(1999992, '\x5A')) << V::TooLarge;
}

void tst_FirmwareImage::verdicts()
{
    QFETCH(QByteArray, image);
    QFETCH(FirmwareImage::Verdict, verdict);
    QCOMPARE(FirmwareImage::check(image), verdict);
}

void tst_FirmwareImage::checksumOfWorkedExamples()
{
    // Empty input gives DEADBEEF for both words. "abcd" gives the two words whose little-endian
    // bytes end kAbcdImage.
    const FirmwareImage::Checksum empty = FirmwareImage::checksumOf(QByteArray());
    QCOMPARE(empty.a, 0xDEADBEEFu);
    QCOMPARE(empty.b, 0xDEADBEEFu);
    const FirmwareImage::Checksum abcd = FirmwareImage::checksumOf("abcd");
    QCOMPARE(abcd.a, 0x43112151u);
    QCOMPARE(abcd.b, 0x21BEE041u);
    QCOMPARE(FirmwareImage::withChecksum("abcd"), kAbcdImage);
}

void tst_FirmwareImage::updateRefusesBadImages_data()
{
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<QString>("failure");

    QTest::newRow("6 bytes") << QByteArray(6, '\0') << "{ошибка! Некорректный файл}";
    // Zero bytes are reported as a checksum error, not a length error, which matches the
    // BadChecksum verdict above.
    QTest::newRow("0 bytes") << QByteArray() << "{ошибка! Некорректная контрольная сумма файла}";
    QTest::newRow("too large") << FirmwareImage::withChecksum(QByteArray(1999992, '\0'))
                               << "{ошибка! Размер файла превышает максимально допустимый}";
    QTest::newRow("bad checksum") << withByte(kAbcdImage, 0, 0x62) << "{ошибка! Некорректная контрольная сумма файла}";
}

void tst_FirmwareImage::updateRefusesBadImages()
{
    QFETCH(QByteArray, image);
    QFETCH(QString, failure);
    QTemporaryDir dir;
    const QString path = writeFile(dir, image);

    ClientThread worker;
    LogRecorder log(worker.client());
    QueuedSpy busy(worker.client(), &SerialTopTavik::busyChanged);
    QueuedSpy sent(worker.client(), &SerialTopTavik::trm_Pack);
    worker.client()->firmwareUpdate(path);
    // busy goes true and then false even though nothing is sent. The fifth log line is not
    // compared.
    QTRY_COMPARE(busy.count(), 2);
    QTRY_COMPARE(log.lines().size(), 6);
    // The banner is 59 asterisks.
    QCOMPARE(log.lines().at(0), QString(59, '*'));
    QCOMPARE(log.lines().at(1), QStringLiteral("Обновление ПО"));
    QCOMPARE(log.lines().at(2), QStringLiteral("Файл прошивки \"%1\"").arg(path));
    QCOMPARE(log.lines().at(3), QStringLiteral("Размер %1 байт").arg(image.size()));
    QCOMPARE(log.lines().at(5), "Проверка данных файла... " + failure);
    QCOMPARE(busy.at(0).at(0).toBool(), true);
    QCOMPARE(busy.at(1).at(0).toBool(), false);
    QCOMPARE(sent.count(), 0);
}

void tst_FirmwareImage::missingFileStopsBeforeAnyRequest()
{
    ClientThread worker;
    LogRecorder log(worker.client());
    QueuedSpy busy(worker.client(), &SerialTopTavik::busyChanged);
    QueuedSpy sent(worker.client(), &SerialTopTavik::trm_Pack);
    // With no file, the run stops after the path line, and the error is appended to that line
    // without a separator.
    worker.client()->firmwareUpdate("/nonexistent/orvel.bin");
    QTRY_COMPARE(busy.count(), 2);
    QTRY_COMPARE(log.lines(),
        (QStringList { QString(59, '*'), "Обновление ПО",
            "Файл прошивки \"/nonexistent/orvel.bin\"Ошибка! Указанный файл не существует" }));
    QCOMPARE(sent.count(), 0);
}

void tst_FirmwareImage::fileInformation()
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, kAbcdImage);
    ClientThread worker;
    LogRecorder log(worker.client());
    bool exists = false;
    // Calls the method by name in the client's thread and waits for its bool.
    // BlockingQueuedConnection requires that thread to differ from the caller's.
    QVERIFY(QMetaObject::invokeMethod(worker.client(), "_checkFileAndPrintInfo", Qt::BlockingQueuedConnection,
        Q_RETURN_ARG(bool, exists), Q_ARG(QString, path)));
    QVERIFY(exists);
    // kAbcdImage is 4 + 8 = 12 bytes. The date is formatted with the same Qt::TextDate format the
    // log is expected to use.
    QTRY_COMPARE(log.lines(),
        (QStringList { QStringLiteral("Файл прошивки \"%1\"").arg(path), "Размер 12 байт",
            "Изменен " + QFileInfo(path).lastModified().toString(Qt::TextDate) }));
}

QTEST_GUILESS_MAIN(tst_FirmwareImage)
#include "tst_firmwareimage.moc"
