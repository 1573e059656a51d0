// The main window from the keyboard: Tab leaves the log pane, window-wide keys refresh the ports
// and toggle the connection, every image-only button explains itself, and the log pane's menu
// saves and clears the log.
#include "MainWindow.h"
#include "ModalAnswer.h"
#include "PtyPair.h"
#include "WindowWidgets.h"

#include <QtTest>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>

namespace {

void appendLog(MainWindow& window, const QString& text)
{
    QVERIFY(QMetaObject::invokeMethod(
        &window, "AppendLog", Q_ARG(QString, text), Q_ARG(bool, true), Q_ARG(QColor, QColor(Qt::white))));
}

bool showActive(MainWindow& window)
{
    window.show();
    QApplication::setActiveWindow(&window);
    return QTest::qWaitForWindowActive(&window);
}

// The widget that gets the keys, as the operator would have put the focus there.
QWidget* focusOn(MainWindow& window, const QString& name)
{
    QWidget* target = window.findChild<QWidget*>(name);
    if (auto* combo = qobject_cast<QComboBox*>(target))
        target = combo->lineEdit();
    target->setFocus(Qt::OtherFocusReason);
    return target;
}

} // namespace

class tst_MainWindowKeyboard : public QObject {
    Q_OBJECT

private slots:
    void tabLeavesLog_data();
    void tabLeavesLog();
    void shortcuts_data();
    void shortcuts();
    void imageButtonsHaveToolTips();
    void logMenuSavesAndClears();
};

void tst_MainWindowKeyboard::tabLeavesLog_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Tab") << int(Qt::Key_Tab);
    QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab);
}

// With the whole log selected, Tab moves the focus on and leaves the log as it was.
void tst_MainWindowKeyboard::tabLeavesLog()
{
    QFETCH(int, key);
    MainWindow window;
    QVERIFY(showActive(window));
    appendLog(window, "Подключение-Tavik...");
    appendLog(window, "Чтение версии ПО... ");
    QTextEdit* log = logPane(window);
    const QString before = log->toPlainText();
    log->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(log->hasFocus());
    log->selectAll();

    QTest::keyClick(log, Qt::Key(key), key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);

    QVERIFY(!log->hasFocus());
    QCOMPARE(log->toPlainText(), before);
}

void tst_MainWindowKeyboard::shortcuts_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("does"); // "refresh" or "connect"

    const int ctrl = int(Qt::ControlModifier);
    const int keypadCtrl = int(Qt::ControlModifier | Qt::KeypadModifier);
    QTest::newRow("F5 in the log") << "textEdit_log" << int(Qt::Key_F5) << 0 << "refresh";
    QTest::newRow("F5 in a settings field") << "SpinBox_MinDist" << int(Qt::Key_F5) << 0 << "refresh";
    QTest::newRow("Ctrl+Return in the log") << "textEdit_log" << int(Qt::Key_Return) << ctrl << "connect";
    QTest::newRow("Ctrl+Return in the port field") << "comboBox_com_list" << int(Qt::Key_Return) << ctrl << "connect";
    QTest::newRow("Ctrl+Enter on the keypad") << "lineEdit_FileName" << int(Qt::Key_Enter) << keypadCtrl << "connect";
}

// The two buttons take no focus, yet their keys work wherever the focus is in the window.
void tst_MainWindowKeyboard::shortcuts()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, does);
    PtyPair pty;
    QVERIFY(pty.isValid());
    MainWindow window;
    QVERIFY(showActive(window));
    auto* ports = widget<QComboBox>(window, "comboBox_com_list");
    auto* connectButton = widget<QToolButton>(window, "toolButton_connect");
    QCOMPARE(connectButton->focusPolicy(), Qt::NoFocus);
    QCOMPARE(widget<QPushButton>(window, "pushButton_com_scan")->focusPolicy(), Qt::NoFocus);
    ports->setEditText(does == "refresh" ? QStringLiteral("/dev/typed-by-operator") : pty.portName());
    QWidget* target = focusOn(window, focus);
    QTRY_VERIFY(target->hasFocus());
    const QString logBefore = logPane(window)->toPlainText();

    const auto press = [&] { QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers)); };
    press();

    if (does == "refresh") {
        // The scan replaces the typed entry with the ports found.
        QVERIFY(ports->currentText() != QStringLiteral("/dev/typed-by-operator"));
        QVERIFY(!connectButton->isChecked());
    } else {
        QVERIFY(connectButton->isChecked());
        QTRY_VERIFY_WITH_TIMEOUT(logPane(window)->toPlainText().endsWith("Подключение-Tavik...OK"), 5000);
        QCOMPARE(pty.read(3000, 7), QByteArray("C\rS8\rO\r"));
        press();
        QVERIFY(!connectButton->isChecked());
        QTRY_VERIFY_WITH_TIMEOUT(logPane(window)->toPlainText().endsWith("Отключение-Tavik..."), 5000);
    }
    // The keys went to the shortcuts, not into the focused field.
    if (focus == "textEdit_log")
        QVERIFY(logPane(window)->toPlainText().startsWith(logBefore));
}

// Every button that shows only an image says what it does; the two with keys name them, and the
// connect button says what a click does now.
void tst_MainWindowKeyboard::imageButtonsHaveToolTips()
{
    MainWindow window;
    int imageOnly = 0;
    for (QAbstractButton* button : window.centralWidget()->findChildren<QAbstractButton*>()) {
        const bool showsText = !button->text().isEmpty() && qobject_cast<QPushButton*>(button);
        if (button->icon().isNull() || showsText)
            continue;
        ++imageOnly;
        QVERIFY2(!button->toolTip().isEmpty(), qPrintable(button->objectName()));
    }
    QCOMPARE(imageOnly, 14);
    QCOMPARE(
        widget<QPushButton>(window, "pushButton_com_scan")->toolTip(), QStringLiteral("Обновить список портов (F5)"));
    auto* connectButton = widget<QToolButton>(window, "toolButton_connect");
    QCOMPARE(connectButton->toolTip(), QStringLiteral("Подключиться к порту (Ctrl+Return)"));
    widget<QComboBox>(window, "comboBox_com_list")->setEditText("/dev/orvel-no-such-port");
    connectButton->click();
    QCOMPARE(connectButton->toolTip(), QStringLiteral("Отключиться от порта (Ctrl+Return)"));
    QTRY_COMPARE_WITH_TIMEOUT(connectButton->toolTip(), QStringLiteral("Подключиться к порту (Ctrl+Return)"), 5000);
}

// The log pane's own menu, with saving and clearing after it.
void tst_MainWindowKeyboard::logMenuSavesAndClears()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    MainWindow window;
    QVERIFY(showActive(window));
    QTextEdit* log = logPane(window);
    appendLog(window, "Подключение-Tavik...");
    appendLog(window, "Файл прошивки \"<b>x</b>.bin\"");
    const QString text = log->toPlainText();

    QVERIFY(QMetaObject::invokeMethod(log, "customContextMenuRequested", Q_ARG(QPoint, QPoint(5, 5))));
    QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QStringList entries;
    for (QAction* action : menu->actions())
        entries << action->text();
    QVERIFY2(entries.contains("Сохранить журнал как…") && entries.contains("Очистить журнал"),
        qPrintable(entries.join(" | ")));
    // The edit's own entries stay.
    QVERIFY(entries.size() > 3);
    menu->close();

    const QString path = dir.filePath("session.txt");
    answerModal<QFileDialog>([path](QFileDialog* dialog) {
        // Typed as the operator would: selectFile() leaves a name field that has the focus alone.
        dialog->findChild<QLineEdit*>("fileNameEdit")->setText(path);
        static_cast<QDialog*>(dialog)->accept();
    });
    log->findChild<QAction*>("actionSaveLog")->trigger();
    QFile saved(path);
    QVERIFY2(saved.open(QIODevice::ReadOnly), qPrintable(log->toPlainText()));
    QCOMPARE(QString::fromUtf8(saved.readAll()), text + '\n');

    log->findChild<QAction*>("actionClearLog")->trigger();
    QVERIFY(log->toPlainText().isEmpty());
}

QTEST_MAIN(tst_MainWindowKeyboard)
#include "tst_mainwindowkeyboard.moc"
