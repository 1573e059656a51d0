// What the window remembers between runs, through the settings file: port, address, firmware folder,
// the window's and the packet viewer's geometry and the updater's key survive a restart; a file that is
// missing, damaged, unreadable or holds entries that cannot be used gives the defaults and one line in
// the log, and is whole again after the next run.
#include "AppOptions.h"
#include "MainWindow.h"
#include "WindowSettings.h"

#include <QtTest>

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>

#include <memory>

namespace {

QStringList logLines(MainWindow& window)
{
    // Splits the log into lines and drops empty ones, so that first() is the first line written.
    return window.findChild<QTextEdit*>("textEdit_log")->toPlainText().split('\n', Qt::SkipEmptyParts);
}

QStringList settingsLines(MainWindow& window)
{
    // Keeps only the log lines that mention the settings file.
    return logLines(window).filter(QStringLiteral("Файл настроек"));
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Returns true only if the file opened and every byte was written.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// One run of the window on the settings file `path`, as main runs it.
struct Run {
    // Members are built in declaration order: the file, then the settings that read it, then the
    // window. They are destroyed in reverse, so the window goes before the settings it was given.
    explicit Run(const QString& path)
        : file(path, QSettings::IniFormat)
        , settings(&file)
    {
        window.useSettings(&settings);
        window.show();
    }
    QSettings file;
    WindowSettings settings;
    MainWindow window;
};

} // namespace

class tst_WindowSettings : public QObject {
    Q_OBJECT
private slots:
    void survivesRestart();
    void fallsBack_data();
    void fallsBack();
};

void tst_WindowSettings::survivesRestart()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("orvel-tool.ini");
    const QString firmware = dir.filePath("images/fw.ldr");
    QVERIFY(QDir().mkpath(dir.filePath("images")) && writeFile(firmware, QByteArray(8, 0)));
    // The port does not exist, so connecting fails; only the name typed in has to come back after
    // the restart.
    const QString port = dir.filePath("no-such-port");
    const QByteArray key = QByteArray::fromHex("0102030405");
    {
        // The run is kept on the heap inside its own block, so the whole first run, window
        // included, is gone before the second run opens the same file.
        auto run = std::make_unique<Run>(path);
        MainWindow& window = run->window;
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.resize(1010, 700);
        window.findChild<QComboBox*>("comboBox_com_list")->setEditText(port);
        window.findChild<QToolButton*>("toolButton_connect")->click();
        window.findChild<QSpinBox*>("spinBox_SensorIDReq")->setValue(5);
        // The zero-delay timer is queued, so it fires only after the click below has opened the
        // dialog; it then chooses the firmware file and accepts it.
        auto* dialog = window.findChild<QFileDialog*>();
        QTimer::singleShot(0, dialog, [dialog, firmware] {
            dialog->selectFile(firmware);
            static_cast<QDialog*>(dialog)->accept();
        });
        window.findChild<QPushButton*>("pushButton_SelectFile")->click();
        window.findChild<QPushButton*>("pushButton_ListPack")->click();
        auto* viewer = window.findChild<QDialog*>("packs_viewer");
        // QTRY is used because showing and moving the viewer reach the window system later, not at
        // the call.
        QTRY_VERIFY(viewer->isVisible());
        viewer->move(130, 90);
        QTRY_COMPARE(viewer->pos(), QPoint(130, 90));
        // The key is written through the settings object directly, since the window is not given
        // it here.
        run->settings.setProgrammingKey(key);
    }

    Run again(path);
    MainWindow& window = again.window;
    // A clean read must leave no line about the settings file in the log.
    QCOMPARE(again.settings.state(), WindowSettings::State::Read);
    QCOMPARE(settingsLines(window), QStringList());
    QCOMPARE(window.findChild<QComboBox*>("comboBox_com_list")->currentText(), port);
    QCOMPARE(window.findChild<QSpinBox*>("spinBox_SensorIDReq")->value(), 5);
    QCOMPARE(window.findChild<QFileDialog*>()->directory().absolutePath(), QFileInfo(firmware).absolutePath());
    QCOMPARE(window.size(), QSize(1010, 700));
    window.findChild<QPushButton*>("pushButton_ListPack")->click();
    QTRY_COMPARE(window.findChild<QDialog*>("packs_viewer")->pos(), QPoint(130, 90));

    AppOptions options;
    QString error;
    // With no key on the command line, parse reads the key remembered in the same settings file.
    QVERIFY(AppOptions::parse({ "orvel-tool" }, &again.file, &options, &error));
    QCOMPARE(options.programmingKey, key);
}

void tst_WindowSettings::fallsBack_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file
    QTest::addColumn<bool>("directory"); // a directory where the file should be: cannot be read
    QTest::addColumn<QString>("line"); // what the log says, after the file's name
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("left"); // what the next run still says: the key is the operator's to mend

    const QColor white(255, 255, 255);
    const QColor red(255, 0, 0);
    // 300 bytes from a fixed formula give the same content on every run, and it does not read as
    // an INI file.
    QByteArray garbage;
    for (int i = 0; i < 300; ++i)
        garbage += char((i * 37 + 11) % 256);
    QTest::newRow("missing") << QByteArray() << false << " не найден, взяты значения по умолчанию" << white
                             << QString();
    QTest::newRow("damaged") << garbage << false << " повреждён, взяты значения по умолчанию" << red << QString();
    QTest::newRow("unreadable") << QByteArray() << true << " не читается, взяты значения по умолчанию" << red
                                << QString();
    // The next run reports only updater/key, so the other entries were rewritten with usable
    // values and the bad key is left as it was.
    QTest::newRow("unusable entries")
        << QByteArray("[window]\naddress=99\nport=a,b\ngeometry=wide\n[updater]\nkey=zz\n") << false
        << ": вместо window/port, window/geometry, window/address, updater/key взяты значения по умолчанию" << red
        << ": вместо updater/key взяты значения по умолчанию";
}

void tst_WindowSettings::fallsBack()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, directory);
    QFETCH(QString, line);
    QFETCH(QColor, colour);
    QFETCH(QString, left);

    QTemporaryDir dir;
    const QString path = dir.filePath("orvel-tool.ini");
    // A directory at the file's path makes the file impossible to read.
    if (directory)
        QVERIFY(QDir().mkpath(path));
    // An empty content writes no file at all, which is the missing case.
    if (!content.isEmpty())
        QVERIFY(writeFile(path, content));
    {
        Run run(path);
        MainWindow& window = run.window;
        // There must be exactly one settings line, and it must be the first line of the log.
        QCOMPARE(settingsLines(window), QStringList { logLines(window).first() });
        QVERIFY2(settingsLines(window).first().endsWith(": Файл настроек " + path + line),
            qPrintable(settingsLines(window).first()));
        // charFormat gives the format of the character before the cursor, so moving one character
        // on reads the colour of the line's first character.
        QTextCursor start(window.findChild<QTextEdit*>("textEdit_log")->document());
        start.movePosition(QTextCursor::NextCharacter);
        QCOMPARE(start.charFormat().background().color(), colour);
        // The defaults of the form.
        QCOMPARE(window.findChild<QSpinBox*>("spinBox_SensorIDReq")->value(), 0);
        QCOMPARE(window.size(), QSize(900, 620));

        // This value is changed in this run so that the next run can show it was saved.
        window.findChild<QSpinBox*>("spinBox_SensorIDReq")->setValue(3);
        AppOptions options;
        QString error;
        QVERIFY2(AppOptions::parse({ "orvel-tool" }, &run.file, &options, &error), qPrintable(error));
        // When the file holds no usable key, parse falls back to this built-in key.
        QCOMPARE(options.programmingKey, QByteArray::fromHex("A55AC33C96"));
    }
    // Nothing can be written over a directory, so there is no next run to check.
    if (directory)
        return;
    // The next run finds what this one left.
    Run next(path);
    QCOMPARE(next.window.findChild<QSpinBox*>("spinBox_SensorIDReq")->value(), 3);
    QCOMPARE(next.settings.problem(), left.isEmpty() ? QString() : "Файл настроек " + path + left);
}

QTEST_MAIN(tst_WindowSettings)
#include "tst_windowsettings.moc"
