// The main window tells the operator how things stand, against the simulator behind a real
// pseudo-terminal: how a firmware update ended, closing in the middle of one, the connect button
// after a loss or a refused connect, old readings marked as such, and why a connect failed.
#include "MainWindow.h"
#include "ModalAnswer.h"
#include "PtyPair.h"
#include "SimProcess.h"
#include "TestImage.h"
#include "WindowWidgets.h"

#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSerialPort>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolButton>

#include <qcustomplot.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QColor green(0, 255, 0);
const QColor red(255, 0, 0);
const QString kConnected = QStringLiteral("Подключение-Tavik...OK");
const QString kConnectFailed = QStringLiteral("Подключение-Tavik...Ошибка подключения к порту");
const QString kDisconnecting = QStringLiteral("Отключение-Tavik...");
const QString kProgramming = QStringLiteral("Программирование... ");
const QString kErasing = QStringLiteral("Cтирание текущего ПО... ");

// Log lines without their time stamps.
QStringList logLines(MainWindow& window)
{
    QStringList lines;
    for (const QString& line : logPane(window)->toPlainText().split('\n'))
        lines << line.section(QStringLiteral(": "), 1);
    return lines;
}

QColor lastLineColour(MainWindow& window)
{
    const QTextBlock last = logPane(window)->document()->lastBlock();
    return last.begin().fragment().charFormat().background().color();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QToolButton* connectButton(MainWindow& window)
{
    return widget<QToolButton>(window, "toolButton_connect");
}

void connectTo(MainWindow& window, const QString& port)
{
    widget<QComboBox>(window, "comboBox_com_list")->setEditText(port);
    connectButton(window)->click();
}

// The simulator's side of the terminal goes away at once, as when the adapter is pulled out.
void unplug(SimProcess& sim)
{
    ::kill(pid_t(sim.pid()), SIGKILL);
    sim.waitForExit();
}

void startUpdate(MainWindow& window, const QString& imagePath)
{
    widget<QLineEdit>(window, "lineEdit_FileName")->setText(imagePath);
    widget<QPushButton>(window, "pushButton_StartFmwrUpdater")->click();
}

QCPItemText* staleNote(MainWindow& window)
{
    return widget<QCustomPlot>(window, "widget_plot")->findChild<QCPItemText*>("staleNote");
}

} // namespace

class tst_MainWindowStatus : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir;

    // Starts the simulator and connects the window to it.
    static QString connectToSimulator(MainWindow& window, SimProcess& sim, const QStringList& arguments)
    {
        const QString port = sim.start(arguments);
        if (port.isEmpty())
            return QString();
        connectTo(window, port);
        for (int waited = 0; waited < 10000 && !logLines(window).contains(kConnected); waited += 20)
            QTest::qWait(20);
        return logLines(window).contains(kConnected) ? port : QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // A window closed by a test must not end the test's event loops.
        QApplication::setQuitOnLastWindowClosed(false);
    }

    void updateOutcome_data();
    void updateOutcome();
    void closingDuringUpdate_data();
    void closingDuringUpdate();
    void buttonFollowsLink_data();
    void buttonFollowsLink();
    void staleReadings_data();
    void staleReadings();
    void connectFailureReason_data();
    void connectFailureReason();
};

void tst_MainWindowStatus::updateOutcome_data()
{
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<bool>("unplugWhileProgramming");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QColor>("colour");

    QByteArray badChecksum = TestImage::valid(240);
    badChecksum[10] = char(badChecksum.at(10) ^ 0x01);

    QTest::newRow("success") << TestImage::valid(240) << false
                             << "Результат: ПО обновлено. Версию ПО прочитайте заново, когда датчик перезапустится"
                             << green;
    QTest::newRow("image refused") << badChecksum << false
                                   << "Результат: ошибка на этапе «проверка файла»: Некорректная контрольная сумма "
                                      "файла. ПО датчика не изменено"
                                   << red;
    QTest::newRow("adapter unplugged while programming")
        << TestImage::valid(65536) << true
        << "Результат: ошибка на этапе «программирование»: Связь с портом потеряна. Датчик остался без рабочего ПО "
           "до повторной прошивки"
        << red;
}

// The line after the run time says how the update ended; after a success the firmware revision
// shown is marked as possibly out of date until it is read again.
void tst_MainWindowStatus::updateOutcome()
{
    QFETCH(QByteArray, image);
    QFETCH(bool, unplugWhileProgramming);
    QFETCH(QString, outcome);
    QFETCH(QColor, colour);
    const QString imagePath = dir.filePath("image.bin");
    QVERIFY(writeFile(imagePath, image));
    SimProcess sim;
    MainWindow window;
    QVERIFY2(!connectToSimulator(window, sim, { "--rate", "0", "--baud", "0", "--erase-ms", "50" }).isEmpty(),
        qPrintable(sim.stderrText()));
    auto* revision = widget<QLabel>(window, "label_FirmwareRevision");

    startUpdate(window, imagePath);
    if (unplugWhileProgramming) {
        QTRY_VERIFY_WITH_TIMEOUT(logLines(window).contains(kProgramming), 20000);
        unplug(sim);
    }

    QTRY_VERIFY_WITH_TIMEOUT(logLines(window).last().startsWith("Результат: "), 60000);
    const QStringList lines = logLines(window);
    QCOMPARE(lines.last(), outcome);
    QCOMPARE(lastLineColour(window), colour);
    QCOMPARE(lines.at(lines.size() - 3), QStringLiteral("Обновление ПО завершено"));
    QVERIFY(lines.at(lines.size() - 2).startsWith("Время выполнения "));

    const bool succeeded = colour == green;
    QCOMPARE(revision->text().endsWith(" (?)"), succeeded);
    QCOMPARE(revision->toolTip().isEmpty(), !succeeded);
    if (succeeded) {
        widget<QPushButton>(window, "pushButton_GetFmwrRevision")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!revision->text().endsWith(" (?)"), 10000);
        QVERIFY(revision->text().startsWith("Orvel-1M_"));
        QVERIFY(revision->toolTip().isEmpty());
    }
}

void tst_MainWindowStatus::closingDuringUpdate_data()
{
    QTest::addColumn<bool>("stay");
    QTest::addColumn<QString>("outcome");

    QTest::newRow("stay") << true
                          << "Результат: ПО обновлено. Версию ПО прочитайте заново, когда датчик перезапустится";
    QTest::newRow("close") << false
                           << "Результат: обновление прервано на этапе «стирание текущего ПО». Датчик остался без "
                              "рабочего ПО до повторной прошивки";
}

// Closing while the flash is erased asks first, naming the stage and the risk, with staying as the
// default; staying lets the update finish, closing stops it after the request in flight.
void tst_MainWindowStatus::closingDuringUpdate()
{
    QFETCH(bool, stay);
    QFETCH(QString, outcome);
    const QString imagePath = dir.filePath("image.bin");
    QVERIFY(writeFile(imagePath, TestImage::valid(240)));
    SimProcess sim;
    MainWindow window;
    window.show();
    QVERIFY2(!connectToSimulator(window, sim, { "--rate", "0", "--baud", "0", "--erase-ms", "1500" }).isEmpty(),
        qPrintable(sim.stderrText()));
    startUpdate(window, imagePath);
    QTRY_VERIFY_WITH_TIMEOUT(logLines(window).last() == kErasing, 20000);

    QString text;
    QString defaultButton;
    answerModal<QMessageBox>([&](QMessageBox* box) {
        text = box->text() + '\n' + box->informativeText();
        defaultButton = box->defaultButton()->objectName();
        box->findChild<QPushButton*>(stay ? "stayButton" : "closeButton")->click();
    });
    window.close();

    QVERIFY2(text.contains("этап «стирание текущего ПО»"), qPrintable(text));
    QVERIFY2(text.contains("Датчик останется без рабочего ПО, пока его не прошьют заново."), qPrintable(text));
    QCOMPARE(defaultButton, QStringLiteral("stayButton"));
    QCOMPARE(window.isVisible(), stay);

    QTRY_VERIFY_WITH_TIMEOUT(logLines(window).last().startsWith("Результат: "), 60000);
    QCOMPARE(logLines(window).last(), outcome);
    QCOMPARE(logLines(window).contains(kErasing + "ошибка! Обновление прервано"), !stay);
}

void tst_MainWindowStatus::buttonFollowsLink_data()
{
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<int>("disconnectsLogged"); // by the client itself, on the loss

    QTest::newRow("adapter unplugged") << true << 1;
    QTest::newRow("connect refused") << false << 0;
}

// A lost or refused connection unchecks the connect button without a request of its own, so the
// next click connects again instead of asking for another disconnect.
void tst_MainWindowStatus::buttonFollowsLink()
{
    QFETCH(bool, reachable);
    QFETCH(int, disconnectsLogged);
    SimProcess sim;
    MainWindow window;
    QToolButton* button = connectButton(window);
    if (reachable) {
        QVERIFY2(
            !connectToSimulator(window, sim, { "--rate", "0", "--baud", "0" }).isEmpty(), qPrintable(sim.stderrText()));
        QVERIFY(button->isChecked());
        unplug(sim);
    } else {
        connectTo(window, "/dev/orvel-no-such-port");
        QVERIFY(button->isChecked());
    }
    QTRY_VERIFY_WITH_TIMEOUT(!button->isChecked(), 10000);
    QVERIFY(logLines(window).contains(reachable ? kConnected : kConnectFailed));
    QCOMPARE(logLines(window).count(kDisconnecting), disconnectsLogged);
    QVERIFY(button->toolTip().startsWith("Подключиться"));

    // A port that is surely missing: the simulator's terminal may already belong to someone else.
    widget<QComboBox>(window, "comboBox_com_list")->setEditText("/dev/orvel-no-such-port");
    const int connectsBefore = logLines(window).filter("Подключение-Tavik...").size();
    button->click();
    QVERIFY(button->isChecked());
    QTRY_COMPARE_WITH_TIMEOUT(logLines(window).filter("Подключение-Tavik...").size(), connectsBefore + 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!button->isChecked(), 10000);
    QCOMPARE(logLines(window).count(kDisconnecting), disconnectsLogged);
}

void tst_MainWindowStatus::staleReadings_data()
{
    QTest::addColumn<QString>("end"); // how the connection ends
    QTest::addColumn<bool>("marked");

    QTest::newRow("adapter unplugged") << "unplug" << true;
    QTest::newRow("operator disconnects") << "disconnect" << true;
    QTest::newRow("refused connect, nothing shown") << "refused" << false;
}

// Readings left from a connection that ended are greyed and marked in the table, the height label
// and the plot, until telemetry comes again.
void tst_MainWindowStatus::staleReadings()
{
    QFETCH(QString, end);
    QFETCH(bool, marked);
    SimProcess sim;
    MainWindow window;
    window.show();
    QTableWidget* table = widget<QTableWidget>(window, "tableWidget_Tracker");
    auto* height = widget<QLabel>(window, "label_Distance");
    QCustomPlot* plot = widget<QCustomPlot>(window, "widget_plot");
    const QPen livePen = plot->graph(0)->pen();

    if (end == "refused") {
        connectTo(window, "/dev/orvel-no-such-port");
    } else {
        QVERIFY2(!connectToSimulator(window, sim, { "--rate", "50", "--baud", "0" }).isEmpty(),
            qPrintable(sim.stderrText()));
        QTRY_VERIFY_WITH_TIMEOUT(!table->item(0, 1)->text().isEmpty() && height->text().endsWith("(см)"), 10000);
        if (end == "unplug")
            unplug(sim);
        else
            connectButton(window)->click();
    }
    QTRY_VERIFY_WITH_TIMEOUT(logLines(window).contains(end == "refused" ? kConnectFailed : kDisconnecting), 10000);
    // Unchecked by the click for a disconnect, by the window's following of the link for a refusal.
    QTRY_VERIFY_WITH_TIMEOUT(!connectButton(window)->isChecked(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(height->text().endsWith(" (устарело)"), marked, 10000);
    QCOMPARE(height->toolTip().isEmpty(), !marked);
    QCOMPARE(table->item(0, 1)->data(Qt::ForegroundRole).isValid(), marked);
    QCOMPARE(staleNote(window)->visible(), marked);
    QCOMPARE(plot->graph(0)->pen() != livePen, marked);
    if (marked) {
        QCOMPARE(table->item(0, 1)->foreground().color(), QColor(Qt::gray));
        QVERIFY(!table->item(0, 1)->text().isEmpty());
    }

    // New telemetry takes every mark away.
    QVERIFY(QMetaObject::invokeMethod(
        &window, "on_rcvSels", Q_ARG(int, 3), Q_ARG(float, 1234.567f), Q_ARG(float, -0.26f), Q_ARG(float, 17.04f)));
    QCOMPARE(height->text(), QStringLiteral("Высота: 1235(см)"));
    QVERIFY(height->toolTip().isEmpty());
    for (int column = 0; column < 4; ++column)
        QVERIFY(!table->item(0, column)->data(Qt::ForegroundRole).isValid());
    QVERIFY(!staleNote(window)->visible());
    QCOMPARE(plot->graph(0)->pen(), livePen);
}

void tst_MainWindowStatus::connectFailureReason_data()
{
    QTest::addColumn<QString>("port"); // "pty" for a pseudo-terminal of the test
    QTest::addColumn<QString>("hold"); // what the test does to the pseudo-terminal first
    QTest::addColumn<QString>("reason"); // "%1" is the port

    QTest::newRow("missing port") << "/dev/orvel-no-such-port"
                                  << ""
                                  << "Порт %1 не найден: проверьте, что адаптер подключён, и обновите список портов";
    QTest::newRow("busy port") << "pty"
                               << "open"
                               << "Порт %1 занят: его открыла другая программа. Закройте её и подключитесь снова";
    QTest::newRow("port without permission") << "pty"
                                             << "mode 000"
                                             << "Нет доступа к порту %1: права 000 (владелец";
    QTest::newRow("CAN plugin missing") << "nosuchplugin:can0"
                                        << ""
                                        << "Причина: no CAN plugin \"nosuchplugin\" is installed";
}

// The line after the refused connect says why, in red.
void tst_MainWindowStatus::connectFailureReason()
{
    QFETCH(QString, port);
    QFETCH(QString, hold);
    QFETCH(QString, reason);
    PtyPair pty;
    QVERIFY(pty.isValid());
    QSerialPort holder;
    if (port == "pty")
        port = pty.portName();
    holder.setPortName(port);
    if (hold == "open")
        QVERIFY2(holder.open(QIODevice::ReadWrite), qPrintable(holder.errorString()));
    if (hold == "mode 000") {
        if (::geteuid() == 0)
            QSKIP("run as root, which may open any device whatever its mode; ConnectFailureReason's own test "
                  "covers the reason for a user without rights");
        QCOMPARE(::chmod(QFile::encodeName(port).constData(), 0), 0);
    }

    MainWindow window;
    connectTo(window, port);
    QTRY_VERIFY_WITH_TIMEOUT(logLines(window).contains(kConnectFailed), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(logLines(window).last() != kConnectFailed, 10000);
    const QStringList lines = logLines(window);
    QCOMPARE(lines.at(lines.size() - 2), kConnectFailed);
    QVERIFY2(lines.last().startsWith(QString(reason).replace("%1", port)), qPrintable(lines.last()));
    QCOMPARE(lastLineColour(window), red);
}

QTEST_MAIN(tst_MainWindowStatus)
#include "tst_mainwindowstatus.moc"
