// The window's texts in both languages: English shows no Russian anywhere, in the window, the packet
// viewer, the menus and the log after a session with the simulator; every label and button shows its
// text whole at the window's minimum size; Qt's own dialogs and menus speak the window's language;
// the port list shows long port names whole.
#include "InterfaceLanguage.h"
#include "MainWindow.h"
#include "SerialTopTavik.h"
#include "SimProcess.h"
#include "TextFit.h"
#include "VirtualCanBus.h"
#include "WindowSettings.h"

#include <QtTest>

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>
#include <QTranslator>

#include <qcustomplot.h>

#include <memory>

Q_DECLARE_METATYPE(InterfaceLanguage::Language)

namespace {

using Language = InterfaceLanguage::Language;

bool hasCyrillic(const QString& text)
{
    // Any character in the block U+0400 to U+04FF counts as Russian, so a single letter is enough
    // to flag a text.
    for (const QChar c : text)
        if (c.unicode() >= 0x0400 && c.unicode() <= 0x04FF)
            return true;
    return false;
}

void removeTranslators()
{
    // findChildren returns a list, so removing and deleting translators while iterating does not
    // change what the loop walks. Only translators that are children of the application object are
    // found.
    for (QTranslator* translator : QCoreApplication::instance()->findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

// Every text an operator can read on `widget` itself, each with where it was found.
QList<QPair<QString, QString>> textsOf(QWidget* widget)
{
    QList<QPair<QString, QString>> texts;
    // A widget without an object name is reported by its class name, such as "QLabel".
    const QString name = widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                        : widget->objectName();
    auto add = [&](const QString& where, const QString& text) {
        texts.append({ name + QLatin1Char('.') + where, text });
    };
    add("windowTitle", widget->windowTitle());
    add("toolTip", widget->toolTip());
    add("statusTip", widget->statusTip());
    add("whatsThis", widget->whatsThis());
    if (auto* label = qobject_cast<QLabel*>(widget))
        add("text", label->text());
    // The casts are not exclusive: a checkbox is also a QAbstractButton, so each matching kind
    // adds its own entry.
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        add("text", button->text());
    if (auto* box = qobject_cast<QGroupBox*>(widget))
        add("title", box->title());
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        add("text", edit->text() + edit->placeholderText());
    if (auto* edit = qobject_cast<QTextEdit*>(widget))
        add("text", edit->toPlainText());
    if (auto* box = qobject_cast<QComboBox*>(widget)) {
        for (int i = 0; i < box->count(); ++i)
            add(QStringLiteral("item %1").arg(i), box->itemText(i) + box->itemData(i, Qt::ToolTipRole).toString());
    }
    if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
        for (int i = 0; i < tabs->count(); ++i)
            add(QStringLiteral("tab %1").arg(i), tabs->tabText(i) + tabs->tabToolTip(i));
    }
    if (auto* table = qobject_cast<QTableWidget*>(widget)) {
        for (int column = 0; column < table->columnCount(); ++column) {
            // Heading items may be absent, in which case they are skipped.
            if (QTableWidgetItem* heading = table->horizontalHeaderItem(column))
                add(QStringLiteral("heading %1").arg(column), heading->text() + heading->toolTip());
            for (int row = 0; row < table->rowCount(); ++row)
                if (QTableWidgetItem* cell = table->item(row, column))
                    add(QStringLiteral("cell %1,%2").arg(row).arg(column), cell->text() + cell->toolTip());
        }
    }
    if (auto* plot = qobject_cast<QCustomPlot*>(widget)) {
        for (QCPAxis* axis : plot->axisRect()->axes())
            add("axis", axis->label());
    }
    // Actions attached to the widget, such as menu entries, are read as well.
    for (QAction* action : widget->actions())
        add("action", action->text() + action->toolTip());
    return texts;
}

// What was in Russian, one entry a text.
QStringList russianTexts(const QList<QWidget*>& widgets)
{
    QStringList found;
    for (QWidget* widget : widgets)
        for (const auto& text : textsOf(widget))
            if (hasCyrillic(text.second))
                found << text.first + QStringLiteral(": ") + text.second;
    return found;
}

QString logText(MainWindow& window)
{
    return window.findChild<QTextEdit*>("textEdit_log")->toPlainText();
}

} // namespace

class tst_WindowTexts : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { removeTranslators(); }
    void englishWindowHasNoRussian();
    void textsShowWhole_data();
    void textsShowWhole();
    void qtOwnTexts_data();
    void qtOwnTexts();
    void portListShowsLongNamesWhole();
};

void tst_WindowTexts::englishWindowHasNoRussian()
{
    QVERIFY(InterfaceLanguage::install(Language::English));
    QTemporaryDir dir;
    // The settings file does not exist in the fresh directory, so the log gets a settings line,
    // which must then be in English.
    QSettings file(dir.filePath("orvel-tool.ini"), QSettings::IniFormat);
    WindowSettings settings(&file);

    MainWindow window;
    window.useSettings(&settings); // a missing file: one line in the log
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    SimProcess sim;
    // An empty port name means the simulator did not start; its error output is shown instead.
    const QString port = sim.start({ "--rate", "20", "--baud", "0" });
    QVERIFY2(!port.isEmpty(), qPrintable(sim.stderrText()));
    window.findChild<QComboBox*>("comboBox_com_list")->setEditText(port);
    window.findChild<QToolButton*>("toolButton_connect")->click();
    QTRY_VERIFY_WITH_TIMEOUT(logText(window).contains("Connecting-Tavik...OK"), 10000);
    window.findChild<QCheckBox*>("checkBox_dispObjs")->click();
    window.findChild<QPushButton*>("pushButton_GetAllSettings")->click();
    // Waits until "... OK" appears exactly six times after the request for all settings, before
    // anything is read.
    QTRY_COMPARE_WITH_TIMEOUT(logText(window).count("... OK"), 6, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(window.findChild<QLabel*>("label_Distance")->text().contains("Height: "), 10000);
    window.findChild<QPushButton*>("pushButton_ListPack")->click();
    // Waits until the comment cell of row 1 holds text, which shows a received packet has reached
    // the viewer.
    QTRY_VERIFY(!window.findChild<QTableWidget*>("tableWidget_PacksRx")->item(1, 4)->text().isEmpty());

    // The list holds the window itself and every widget under it, so the packet viewer's tables
    // are checked too.
    QList<QWidget*> widgets { &window };
    widgets += window.findChildren<QWidget*>();
    // The log's context menu is not a child of the window, so it is created, checked with the rest
    // and deleted by the unique_ptr.
    const std::unique_ptr<QMenu> logMenu(window.findChild<QTextEdit*>("textEdit_log")->createStandardContextMenu());
    widgets << logMenu.get();
    const QStringList russian = russianTexts(widgets);
    QVERIFY2(russian.isEmpty(), qPrintable(russian.join('\n')));
    // The settings-file line must have been written, in English, for the earlier check to have
    // covered it.
    QVERIFY2(logText(window).contains("Settings file"), qPrintable(logText(window)));
    QVERIFY(sim.stop());
}

void tst_WindowTexts::textsShowWhole_data()
{
    QTest::addColumn<Language>("language");
    QTest::newRow("ru") << Language::Russian;
    QTest::newRow("en") << Language::English;
}

// The fonts are the system's (Debian: DejaVu Sans), as an operator would have them.
void tst_WindowTexts::textsShowWhole()
{
    QFETCH(Language, language);
    QVERIFY(InterfaceLanguage::install(language));
    // A running simulator on a bus of another host puts a long name in the port list at the first show.
    SimProcess busSim;
    // The simulator must stay running until the window first lists its ports, so it is started
    // before the window.
    QVERIFY2(!busSim.start({ "--bus", VirtualCanBus::freshName() }).isEmpty(), qPrintable(busSim.stderrText()));
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Resizing to the minimum size checks every text at the smallest window the operator can have,
    // which must be 900 by 620.
    window.resize(window.minimumSize());
    QCOMPARE(window.size(), QSize(900, 620));
    // The longest texts the sensor's answers make.
    emit window.client()->rcv_FirmwareRevision("Orvel-1M_-128.-128.-128");
    emit window.client()->rcvSels(15, 20000, -99.9f, 999.9f);
    // Waits until the label shows 20000, so that the emitted values have reached the window before
    // anything is measured.
    QTRY_VERIFY(window.findChild<QLabel*>("label_Distance")->text().contains("20000"));

    auto* tabs = window.findChild<QTabWidget*>("tabWidget");
    QStringList clipped;
    for (int tab = 0; tab < tabs->count(); ++tab) {
        // Only visible widgets are measured, so each tab is made current in turn.
        tabs->setCurrentIndex(tab);
        // Posted layout requests are handled first, so the widths measured are those after the tab
        // switch.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QString title = tabs->tabText(tab);
        const int titleWidth = tabs->tabBar()->fontMetrics().horizontalAdvance(title);
        if (tabs->tabBar()->tabRect(tab).width() < titleWidth)
            clipped << QStringLiteral("tab %1").arg(title);
        for (QWidget* widget : window.findChildren<QWidget*>()) {
            if (!widget->isVisible())
                continue;
            QString text;
            int needed = 0;
            if (auto* label = qobject_cast<QLabel*>(widget)) {
                text = label->text();
                needed = label->sizeHint().width();
            } else if (auto* button = qobject_cast<QAbstractButton*>(widget);
                       button && !qobject_cast<QToolButton*>(widget)) {
                text = button->text();
                needed = button->sizeHint().width();
            } else if (auto* box = qobject_cast<QGroupBox*>(widget)) {
                text = box->title();
                // For a group box, its minimum size hint stands for the width its title needs.
                needed = box->minimumSizeHint().width();
            }
            // Each clipped widget is listed with its width and the width it needs, as in "name
            // \"text\": 80 px of 95".
            if (!text.isEmpty() && widget->width() < needed)
                clipped << QStringLiteral("%1 \"%2\": %3 px of %4")
                               .arg(widget->objectName(), text)
                               .arg(widget->width())
                               .arg(needed);
        }
    }
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join('\n')));
}

void tst_WindowTexts::qtOwnTexts_data()
{
    QTest::addColumn<Language>("language");
    QTest::addColumn<bool>("russian");
    QTest::newRow("ru") << Language::Russian << true;
    QTest::newRow("en") << Language::English << false;
}

void tst_WindowTexts::qtOwnTexts()
{
    QFETCH(Language, language);
    QFETCH(bool, russian);
    // The test is skipped, not failed, when Qt's own translation cannot be installed.
    if (!InterfaceLanguage::installQtTranslation(language))
        QSKIP("Qt's translations are not installed (Debian: qttranslations5-l10n)");
    QFileDialog dialog;
    // A non-native dialog has real Qt buttons, so their texts can be read.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    QStringList buttons;
    for (QAbstractButton* button : dialog.findChild<QDialogButtonBox*>()->buttons())
        buttons << button->text();
    QTextEdit edit;
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList entries;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            entries << action->text();
    // Without this check, empty lists would let the language test pass with nothing in them.
    QVERIFY(!buttons.isEmpty() && !entries.isEmpty());
    // Each text must contain Cyrillic exactly when the language is Russian.
    for (const QString& text : buttons + entries)
        QVERIFY2(hasCyrillic(text) == russian, qPrintable(text));
}

void tst_WindowTexts::portListShowsLongNamesWhole()
{
    const QString longPort = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    QComboBox box;
    box.setEditable(true); // as the window's: styles widen the list of a plain box only
    box.addItems({ "/dev/ttyS0", longPort });
    // At 80 pixels the box is narrower than either name, so only the popup can show them whole.
    box.resize(80, box.sizeHint().height());
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // Fitting is done before the popup opens, so it is the fitted width that gets measured.
    TextFit::fitDropDown(&box);
    box.showPopup();
    QAbstractItemView* list = box.view();
    QTRY_VERIFY(list->isVisible());
    // The list's viewport must be at least as wide as the widest item wants.
    QVERIFY2(list->viewport()->width() >= list->sizeHintForColumn(0),
        qPrintable(QStringLiteral("%1 px for %2").arg(list->viewport()->width()).arg(list->sizeHintForColumn(0))));
    // Only fitDropDown has run on this box since addItems, and it left the long name whole in that
    // item's tooltip.
    QCOMPARE(box.itemData(1, Qt::ToolTipRole).toString(), longPort);
    box.hidePopup();

    // The window's port box names the remembered port whole in its tooltip.
    QTemporaryDir dir;
    QSettings file(dir.filePath("orvel-tool.ini"), QSettings::IniFormat);
    file.setValue("window/port", longPort);
    // sync writes the port to the file before WindowSettings reads it.
    file.sync();
    WindowSettings settings(&file);
    MainWindow window;
    window.useSettings(&settings);
    auto* ports = window.findChild<QComboBox*>("comboBox_com_list");
    // The remembered port is shown and named in the tooltip even if no such port is present.
    QCOMPARE(ports->currentText(), longPort);
    QCOMPARE(ports->toolTip(), longPort);
}

QTEST_MAIN(tst_WindowTexts)
#include "tst_windowtexts.moc"
