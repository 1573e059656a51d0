#include "SimLink.h"
#include "TestImage.h"

#include "QueuedSpy.h"
#include <QtTest>

#include <algorithm>

namespace {
QString writeImage(const SimLink& link, const QByteArray& image)
{
    const QString path = link.dir() + "/image.bin";
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(image);
    return path;
}

QList<int> values(const QueuedSpy& spy)
{
    QList<int> out;
    for (const auto& args : spy)
        out << args.at(0).toInt();
    return out;
}

// Lines of the update's log after the file information.
QStringList stages(const QStringList& lines)
{
    const int start = lines.indexOf(QRegularExpression("^Проверка данных файла.*"));
    return lines.mid(qMax(start, 0));
}

const QStringList kSensor { "--baud", "0", "--rate", "0", "--answer-ms", "0", "--erase-ms", "300" };
}

// One whole update end to end through a pseudo-terminal and orvel-sim, so that the real port path
// stays proven; the procedure's cases run in virtual time in tst_firmwareupdatejob.
class tst_FirmwareUpdate : public QObject {
    Q_OBJECT
private slots:
    void programsTheImage();
};

void tst_FirmwareUpdate::programsTheImage()
{
    SimLink link(kSensor + QStringList { "--image-out", QDir::tempPath() + "/orvel-test-image-out.bin" });
    QVERIFY2(link.isReady(), qPrintable(link.sim().stderrText()));
    const QByteArray image = TestImage::valid(4096);
    const QString path = writeImage(link, image);
    const QString imageOut = QDir::tempPath() + "/orvel-test-image-out.bin";
    QFile::remove(imageOut);

    QueuedSpy busy(link.client(), &SerialTopTavik::busyChanged);
    QueuedSpy progress(link.client(), &SerialTopTavik::progressChanged);
    QueuedSpy revision(link.client(), &SerialTopTavik::rcv_FirmwareRevision);
    link.client()->firmwareUpdate(path);
    QTRY_COMPARE_WITH_TIMEOUT(busy.count(), 2, 30000);
    QTRY_COMPARE(stages(link.log().lines()),
        (QStringList { "Проверка данных файла... [OK]", "Чтение версии ПО... [ОК]",
            "Запись ключа для программирования... [ОК]", "Перевод радара в режим программирования... [ОК]",
            "Проверка доступа и ID микросхемы FLASH... [ОК]", "Cтирание текущего ПО... [ОК]",
            "Программирование... [ОК]", "Запись флага прошивки..." }));
    QCOMPARE(link.log().lines().mid(1, 2), (QStringList { QString(59, '*'), "Обновление ПО" }));

    // Progress: the erase wait from 0, then the programming from 0 (the first block already makes 2),
    // one step per block of 120 bytes up to 100, never backwards, and 100 again at the end.
    const QList<int> steps = values(progress);
    const int programmingStart = steps.lastIndexOf(0);
    QVERIFY(programmingStart > 0);
    const QList<int> programming = steps.mid(programmingStart);
    QVERIFY(std::is_sorted(programming.begin(), programming.end()));
    QCOMPARE(programming.size(), 1 + (image.size() + 119) / 120 + 1);
    QCOMPARE(programming.mid(programming.size() - 2), (QList<int> { 100, 100 }));

    link.client()->getFirmwareRevision();
    QTRY_COMPARE(revision.count(), 2);
    QCOMPARE(revision.at(0).at(0).toString(), QStringLiteral("Orvel-1M_1.2.0"));
    QCOMPARE(revision.at(1).at(0).toString(), QStringLiteral("Orvel-1M_1.2.1"));
    QVERIFY(link.sim().stop());
    QFile programmed(imageOut);
    QVERIFY(programmed.open(QIODevice::ReadOnly));
    QCOMPARE(programmed.readAll(), image);
    QVERIFY2(link.sim().stderrText().contains("protocol violations: 0,"), qPrintable(link.sim().stderrText()));
}

QTEST_GUILESS_MAIN(tst_FirmwareUpdate)
#include "tst_firmwareupdate.moc"
