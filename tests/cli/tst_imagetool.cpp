/*
 * Tests ImageTool's check and make commands on files in a fresh temporary directory, comparing
 * exit codes and message text. Two worked images tie make and check together: an empty body and
 * "abcd", each followed by two checksum words. make must write exactly these bytes and report the
 * same text that check gives for its output. Other rows cover the size rules (at least two words,
 * whole 32-bit words, and below 2000000 bytes) and read or write failures.
 */
#include "ExitCode.h"
#include "FirmwareImage.h"
#include "ImageTool.h"

#include <QtTest>

namespace {
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Fails on a short write as well as on a failed open.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // An unreadable file reads as empty, so a missing output compares unequal to any non-empty
    // image.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The worked values: an empty body and "abcd" with the checksum words that make them valid.
const QByteArray kEmptyImage = QByteArray::fromHex("EFBEADDEEFBEADDE");
// 4 body bytes plus 8 checksum bytes give the 12 bytes that check reports; check prints each
// stored word with its four bytes reversed, so 51 21 11 43 shows as 43112151.
const QByteArray kAbcdImage = QByteArray("abcd") + QByteArray::fromHex("5121114341E0BE21");
}

class tst_ImageTool : public QObject {
    Q_OBJECT

private slots:
    void init();
    void checksLikeTheUpdate_data();
    void checksLikeTheUpdate();
    void checkOfAMissingFile();
    void makesTheWorkedImages_data();
    void makesTheWorkedImages();
    void makeRefusesBodiesThatCannotBecomeImages_data();
    void makeRefusesBodiesThatCannotBecomeImages();
    void makeReportsAnUnwritableOutput();

private:
    QScopedPointer<QTemporaryDir> dir_;
    QString path(const QString& name) const { return dir_->filePath(name); }
};

void tst_ImageTool::init()
{
    // QtTest runs init before each test function and each data row, so every case starts in an
    // empty directory.
    dir_.reset(new QTemporaryDir);
    QVERIFY(dir_->isValid());
}

void tst_ImageTool::checksLikeTheUpdate_data()
{
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("text");

    QByteArray firstChanged = kAbcdImage;
    firstChanged[0] = 'b';
    QByteArray lastChanged = kAbcdImage;
    // Raising the file's last byte from 21 to 22 changes the printed second stored word from
    // 21BEE041 to 22BEE041, while the words computed from the body stay 43112151 21BEE041.
    lastChanged[lastChanged.size() - 1] = '\x22';

    QTest::newRow("empty body") << kEmptyImage << ExitCode::kSuccess
                                << "valid image, 8 bytes, checksum DEADBEEF DEADBEEF";
    QTest::newRow("abcd") << kAbcdImage << ExitCode::kSuccess << "valid image, 12 bytes, checksum 43112151 21BEE041";
    QTest::newRow("body byte changed") << firstChanged << ExitCode::kBadImage
                                       << "checksum words 43112151 21BEE041 do not match the body's";
    QTest::newRow("checksum byte changed")
        << lastChanged << ExitCode::kBadImage
        << "checksum words 43112151 22BEE041 do not match the body's 43112151 21BEE041";
    // 6 bytes fails the whole-word rule first; 4 bytes is whole words but cannot hold two checksum
    // words.
    QTest::newRow("6 bytes") << QByteArray(6, 'x') << ExitCode::kBadImage
                             << "6 bytes is not a whole number of 32-bit words";
    QTest::newRow("4 bytes") << QByteArray(4, 'x') << ExitCode::kBadImage << "too short to hold the two checksum words";
    QTest::newRow("0 bytes") << QByteArray() << ExitCode::kBadImage << "too short";
    // The size is refused even when the checksum matches; 1999996 bytes, the next smaller multiple
    // of four, is accepted.
    QTest::newRow("2,000,000 bytes even with a right checksum")
        << FirmwareImage::withChecksum(QByteArray(2000000 - 8, '\0')) << ExitCode::kBadImage
        << "2000000 bytes; an image must stay below 2000000 bytes";
    QTest::newRow("1,999,996 bytes") << FirmwareImage::withChecksum(QByteArray(1999996 - 8, '\x5a'))
                                     << ExitCode::kSuccess << "valid image, 1999996 bytes";
}

void tst_ImageTool::checksLikeTheUpdate()
{
    QFETCH(QByteArray, image);
    QFETCH(int, exitCode);
    QFETCH(QString, text);
    QVERIFY(writeFile(path("image.bin"), image));
    const ImageTool::Outcome outcome = ImageTool::check(path("image.bin"));
    QCOMPARE(outcome.exitCode, exitCode);
    // Every message starts with the file's path followed by ": ".
    QVERIFY2(outcome.text.startsWith(path("image.bin") + QStringLiteral(": ")), qPrintable(outcome.text));
    QVERIFY2(outcome.text.contains(text), qPrintable(outcome.text));
}

void tst_ImageTool::checkOfAMissingFile()
{
    const ImageTool::Outcome outcome = ImageTool::check(path("nothing.bin"));
    QCOMPARE(outcome.exitCode, ExitCode::kBadImage);
    QVERIFY2(outcome.text.contains(QStringLiteral("cannot read")), qPrintable(outcome.text));
}

void tst_ImageTool::makesTheWorkedImages_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("image");
    QTest::newRow("empty body") << QByteArray() << kEmptyImage;
    QTest::newRow("abcd") << QByteArray("abcd") << kAbcdImage;
}

void tst_ImageTool::makesTheWorkedImages()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, image);
    QVERIFY(writeFile(path("body.raw"), body));
    const ImageTool::Outcome outcome = ImageTool::make(path("body.raw"), path("out.bin"));
    QCOMPARE(outcome.exitCode, ExitCode::kSuccess);
    QCOMPARE(readFile(path("out.bin")), image);
    // make's report must equal check's report on the file that make wrote.
    QCOMPARE(ImageTool::check(path("out.bin")).text, outcome.text);
}

void tst_ImageTool::makeRefusesBodiesThatCannotBecomeImages_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("text");
    QTest::newRow("not whole words") << 1002 << "1002 bytes is not a whole number of 32-bit words";
    // A 1999992-byte body plus 8 checksum bytes would make exactly 2000000 bytes, which is not
    // below the limit.
    QTest::newRow("image would reach the limit") << 1999992 << "must stay below 2000000 bytes";
}

void tst_ImageTool::makeRefusesBodiesThatCannotBecomeImages()
{
    QFETCH(int, size);
    QFETCH(QString, text);
    QVERIFY(writeFile(path("body.raw"), QByteArray(size, '\x11')));
    const ImageTool::Outcome outcome = ImageTool::make(path("body.raw"), path("out.bin"));
    QCOMPARE(outcome.exitCode, ExitCode::kBadImage);
    QVERIFY2(outcome.text.contains(text), qPrintable(outcome.text));
    // A refused body leaves no output file behind.
    QVERIFY(!QFile::exists(path("out.bin")));
}

void tst_ImageTool::makeReportsAnUnwritableOutput()
{
    QVERIFY(writeFile(path("body.raw"), QByteArray("abcd")));
    const ImageTool::Outcome outcome = ImageTool::make(path("body.raw"), path("no/such/dir/out.bin"));
    // A good input with an unwritable output gives kFailure, not kBadImage, so the two causes stay
    // distinguishable.
    QCOMPARE(outcome.exitCode, ExitCode::kFailure);
    QVERIFY2(outcome.text.contains(QStringLiteral("cannot write")), qPrintable(outcome.text));
}

QTEST_GUILESS_MAIN(tst_ImageTool)
#include "tst_imagetool.moc"
