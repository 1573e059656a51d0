// The main window without the simulator: its form, the log pane, the end-of-update report, the port
// list, connecting through a pseudo-terminal, file selection and a clean exit.
#include "CanInterfaceScan.h"
#include "MainWindow.h"
#include "PtyPair.h"

#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Backgrounds the rows ask AppendLog for: plain lines, success marks and failure marks.
const QColor white(255, 255, 255);
const QColor green(0, 255, 0);
const QColor red(255, 0, 0);

// One AppendLog call: its text, whether it starts a new stamped line, and its background.
struct LogCall {
    QString text;
    bool newLine;
    QColor color;
};

// A stretch of the log's text with one background colour; lines are joined by '\n'.
struct ColouredRun {
    QString text;
    QColor color;
    // Needed by QCOMPARE on lists of runs.
    bool operator==(const ColouredRun& other) const { return text == other.text && color == other.color; }
};

// Walks the document block by block and fragment by fragment, merging neighbours of equal
// background. The comparison therefore does not depend on how QTextDocument splits fragments. The
// newline between blocks takes the colour of the run before it, so two white lines "one" and
// "Чтение версии ПО... " come out as a single white run joined by '\n'.
QList<ColouredRun> colouredRuns(const QTextDocument* document)
{
    QList<ColouredRun> runs;
    auto add = [&runs](const QString& text, const QColor& color) {
        if (!runs.isEmpty() && runs.last().color == color)
            runs.last().text += text;
        else
            runs << ColouredRun { text, color };
    };
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (block != document->begin())
            add(QStringLiteral("\n"), runs.isEmpty() ? QColor() : runs.last().color);
        for (auto it = block.begin(); !it.atEnd(); ++it)
            add(it.fragment().text(), it.fragment().charFormat().background().color());
    }
    return runs;
}

// How dark the visible pixels of an image are (0 black, 255 white) and how much of it they cover.
void inkOf(const QImage& image, double* meanLightness, double* coverage)
{
    // ARGB32 so pixel() returns alpha along with the colour, whatever the source format.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    // weighted sums lightness times alpha, alphaSum the alpha alone. Mean lightness is weighted /
    // alphaSum and coverage is alphaSum / pixel count. For a 30×30 image with 90 opaque pixels,
    // coverage is 90 / 900 = 0.1. With no visible pixel the mean is taken as 255, white.
    double weighted = 0, alphaSum = 0;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x) {
            const QColor c = QColor::fromRgba(argb.pixel(x, y));
            // Each pixel counts in proportion to its opacity, so transparent pixels do not lighten
            // the mean.
            weighted += c.alphaF() * c.lightness();
            alphaSum += c.alphaF();
        }
    *meanLightness = alphaSum > 0 ? weighted / alphaSum : 255;
    *coverage = alphaSum / (argb.width() * argb.height());
}

// The value is read from constData() as an int, so only user types of int size are converted. The
// table stores its expected values as plain ints, and any other variant passes through unchanged.
QVariant comparable(const QVariant& value)
{
    // Enums and flags (alignment, focus policy, frame shape) come as types of their own; compare their numbers.
    if (value.userType() >= QMetaType::User && QMetaType::sizeOf(value.userType()) == int(sizeof(int)))
        return *static_cast<const int*>(value.constData());
    return value;
}

// A copy of a with b's entries added; on a duplicate key b's value wins.
QVariantMap merged(QVariantMap a, const QVariantMap& b)
{
    for (auto it = b.cbegin(); it != b.cend(); ++it)
        a.insert(it.key(), it.value());
    return a;
}

// The pane's plain text split on '\n', one entry per line; an empty pane gives one empty string.
QStringList logLines(MainWindow& window)
{
    return window.findChild<QTextEdit*>("textEdit_log")->toPlainText().split('\n');
}

QString lastLogLine(MainWindow& window)
{
    // split always returns at least one element, so last() has something to return even on an
    // empty pane.
    return logLines(window).last();
}

} // namespace

// QTest data columns need these list types declared.
Q_DECLARE_METATYPE(QList<LogCall>)
Q_DECLARE_METATYPE(QList<ColouredRun>)

namespace QTest {
// Lets QCOMPARE print a run as its quoted text and colour name when lists differ; QTest deletes
// the returned copy.
template <> char* toString(const ColouredRun& run)
{
    return qstrdup(QStringLiteral("\"%1\" on %2").arg(run.text, run.color.name()).toUtf8().constData());
}
}

class tst_MainWindow : public QObject {
    Q_OBJECT

private:
    // 14:03:07.045 local time on an arbitrary day.
    const qint64 startMs = QDateTime(QDate(2024, 5, 17), QTime(14, 3, 7, 45)).toMSecsSinceEpoch();
    // The time the window reads through setClock. init() resets it, so every row starts at
    // startMs, which formats as the 14:03:07.045 stamp the expected lines contain.
    qint64 nowMs = startMs;

    // Makes log stamps predictable. The lambda captures this, so the window must not outlive the
    // test object; each window here is local to a test slot.
    void useTestClock(MainWindow& window)
    {
        window.setClock([this] { return nowMs; });
    }

    // AppendLog is called by name through the meta-object, so it must stay an invokable slot with
    // exactly this signature. In the same thread the call runs at once, so the pane is updated on
    // return.
    static void appendLog(MainWindow& window, const LogCall& call)
    {
        QVERIFY(QMetaObject::invokeMethod(
            &window, "AppendLog", Q_ARG(QString, call.text), Q_ARG(bool, call.newLine), Q_ARG(QColor, call.color)));
    }

    // true marks the start of an update for the window and false its end; updateEnd drives the
    // pair by hand.
    static void busyChanged(MainWindow& window, bool state)
    {
        QVERIFY(QMetaObject::invokeMethod(&window, "on_BusyChanged", Q_ARG(bool, state)));
    }

private slots:
    // Runs before every data row too, so clock moves in one row never carry into the next.
    void init() { nowMs = startMs; }
    void windowProperties();
    void slotsInDeclaredOrder();
    void widgetTree_data();
    void widgetTree();
    void positions_data();
    void positions();
    void layoutsOfWidgets();
    void boxLayouts_data();
    void boxLayouts();
    void spacingMarginsAndStretch();
    void images_data();
    void images();
    void imagesReadableOnLightBackground_data();
    void imagesReadableOnLightBackground();

    void appendLog_data();
    void appendLog();
    void continuationAfterOperatorMovedCursor();
    void logScrollsToNewestLine();

    void updateEnd_data();
    void updateEnd();
    void rejectedUpdateStillReportsItsEnd();

    void portScanReplacesTypedEntry();
    void portListOffersCanInterfaces();
    void connectToggle_data();
    void connectToggle();
    void fileSelection();
    void exitClosesPortQuietly();
};

void tst_MainWindow::windowProperties()
{
    MainWindow window;
    QCOMPARE(window.objectName(), QStringLiteral("MainWindow"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Vederozedadi_RARa2"));
    QCOMPARE(window.size(), QSize(900, 620));
    QCOMPARE(window.minimumSize(), QSize(900, 620));
    QVERIFY(!window.isModal());
    QVERIFY(!window.windowIcon().isNull());
    QVERIFY(window.centralWidget());
    QCOMPARE(window.centralWidget()->objectName(), QStringLiteral("centralWidget"));
    // No menu bar, tool bar or status bar: the form is only the central widget.
    QVERIFY(!window.findChild<QMenuBar*>());
    QVERIFY(!window.findChild<QToolBar*>());
    QVERIFY(!window.findChild<QStatusBar*>());

    window.show();
    // The minimum equals the start size, so a smaller resize after show() leaves 900×620.
    window.resize(400, 300);
    QCOMPARE(window.size(), QSize(900, 620));

    auto* tabs = window.findChild<QTabWidget*>("tabWidget");
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->currentIndex(), 0);
    // The first tab is named tab_2 and the second tab; names are checked as they stand.
    QCOMPARE(tabs->widget(0)->objectName(), QStringLiteral("tab_2"));
    QCOMPARE(tabs->tabText(0), QStringLiteral("Параметры"));
    QCOMPARE(tabs->widget(1)->objectName(), QStringLiteral("tab"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("График"));

    auto* txMode = window.findChild<QComboBox*>("comboBox_TxMode");
    QCOMPARE(txMode->count(), 2);
    QCOMPARE(txMode->itemText(0), QStringLiteral("CW"));
    QCOMPARE(txMode->itemText(1), QStringLiteral("FMCW"));
    QCOMPARE(txMode->currentIndex(), 0);

    auto* tracker = window.findChild<QTableWidget*>("tableWidget_Tracker");
    QVERIFY(tracker->verticalHeader()->isHidden());
    QCOMPARE(tracker->verticalHeader()->minimumSectionSize(), 18);

    auto* firmware = window.findChild<QLabel*>("label_FirmwareRevision");
    QCOMPARE(firmware->font().weight(), int(QFont::Normal));
}

// The order of the meta-object's methods is part of the window's interface.
void tst_MainWindow::slotsInDeclaredOrder()
{
    // Starting at methodOffset skips the inherited methods. Only those MainWindow declares are
    // listed, in the order moc records them.
    const QMetaObject& meta = MainWindow::staticMetaObject;
    QStringList methods;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
        methods << QString::fromLatin1(meta.method(i).methodSignature());
    QCOMPARE(methods,
        (QStringList { "AppendLog(QString,bool,QColor)", "on_pushButton_com_scan_clicked()",
            "on_toolButton_connect_toggled(bool)", "on_BusyChanged(bool)",
            "on_rcvObjs(QVector<int>,QVector<float>,QVector<float>,QVector<float>,int)",
            "on_rcvSels(int,float,float,float)", "on_rcvNewMeas()", "checkStateMeasEn()", "checkThresholdDistLow()",
            "checkSensorId()", "on_checkBox_dispObjs_clicked(bool)", "on_pushButton_SelectFile_clicked()",
            "on_pushButton_StartFmwrUpdater_clicked()", "on_pushButton_SetTxMode_clicked()",
            "on_pushButton_SetSensitivity_clicked()" }));
}

void tst_MainWindow::widgetTree_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QVariantMap>("properties");

    // Expected alignments as plain ints; comparable() turns the widget's Qt::Alignment into an int
    // so the two compare.
    const int right = int(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    const int centre = int(Qt::AlignCenter);
    const int plain = int(Qt::AlignLeft | Qt::AlignVCenter);
    // Buttons that show only an image have empty text.
    const QVariantMap imageOnly { { "text", QString() } };
    auto label = [](const QString& text, int alignment) {
        return QVariantMap { { "text", text }, { "alignment", alignment } };
    };
    auto spin = [centre](int minimum, int maximum, int value) {
        return QVariantMap { { "minimum", minimum }, { "maximum", maximum }, { "value", value },
            { "alignment", centre } };
    };
    // Small square buttons capped at 30×30. With noFocus, Qt::NoFocus keeps keyboard focus off
    // them; without it the focus policy is not checked.
    auto smallButton = [](int iconSide, bool noFocus) {
        QVariantMap p { { "maximumSize", QSize(30, 30) }, { "iconSize", QSize(iconSide, iconSide) } };
        if (noFocus)
            p["focusPolicy"] = int(Qt::NoFocus);
        return p;
    };

    QTest::newRow("tabWidget") << "QTabWidget" << QVariantMap { { "currentIndex", 0 } };
    // The cap of 75 px stays where the font lets the text fit in it, and gives way where it does not.
    const QLabel firmwareLabel(QStringLiteral("Вресия ПО:"));
    QTest::newRow("label_5") << "QLabel"
                             << QVariantMap { { "text", "Вресия ПО:" }, { "alignment", right },
                                    { "maximumWidth", qMax(75, firmwareLabel.sizeHint().width()) } };
    QTest::newRow("label_FirmwareRevision") << "QLabel"
                                            << QVariantMap { { "text", QString() }, { "alignment", centre },
                                                   { "minimumWidth", 130 }, { "maximumWidth", 130 } };
    QTest::newRow("pushButton_GetFmwrRevision") << "QPushButton" << imageOnly;
    QTest::newRow("groupBox") << "QGroupBox" << QVariantMap { { "title", "Настройки" } };
    QTest::newRow("groupBox_2") << "QGroupBox" << QVariantMap { { "title", "Программирование" } };
    QTest::newRow("lineEdit_FileName") << "QLineEdit" << QVariantMap { { "text", QString() }, { "readOnly", false } };
    QTest::newRow("pushButton_SelectFile")
        << "QPushButton" << QVariantMap { { "text", "Выбрать файл" }, { "minimumWidth", 100 } };
    QTest::newRow("pushButton_StartFmwrUpdater") << "QPushButton" << QVariantMap { { "text", "Обновить ПО" } };
    QTest::newRow("progressBar_StausUpdater")
        << "QProgressBar" << QVariantMap { { "minimum", 0 }, { "maximum", 100 }, { "value", 0 } };
    QTest::newRow("label_Distance") << "QLabel" << QVariantMap { { "text", "Высота: " } };
    QTest::newRow("widget_plot") << "QCustomPlot" << QVariantMap {};
    QTest::newRow("groupBox_4") << "QGroupBox" << QVariantMap { { "title", "Параметры соединения" } };
    QTest::newRow("label_4") << "QLabel" << label("Порт", right);
    QTest::newRow("comboBox_com_list") << "QComboBox" << QVariantMap { { "editable", true } };
    // merged() lays the empty text of imageOnly over the button sizes.
    QTest::newRow("pushButton_com_scan") << "QPushButton" << merged(smallButton(30, true), imageOnly);
    // The image side is 32 while the button stays capped at 30×30. The text "..." is checked
    // alongside checkable and unchecked.
    QTest::newRow("toolButton_connect") << "QToolButton"
                                        << merged(smallButton(32, true),
                                               { { "checkable", true }, { "checked", false }, { "text", "..." } });
    QTest::newRow("pushButton_ListPack") << "QPushButton" << merged(smallButton(32, false), imageOnly);
    QTest::newRow("label_8") << "QLabel" << label("ID", right);
    QTest::newRow("spinBox_SensorIDReq") << "QSpinBox" << spin(0, 15, 0);
    QTest::newRow("label_3") << "QLabel" << QVariantMap { { "text", "ОБЪЕКТЫ" } };
    QTest::newRow("checkBox_dispObjs") << "QCheckBox" << QVariantMap { { "text", "Отображать" }, { "checked", false } };
    QTest::newRow("tableWidget_Tracker") << "QTableWidget" << QVariantMap { { "minimumHeight", 380 } };
    // readOnly false leaves the log pane editable, which continuationAfterOperatorMovedCursor uses
    // when it types into it.
    QTest::newRow("textEdit_log") << "QTextEdit"
                                  << QVariantMap { { "maximumHeight", 75 }, { "readOnly", false },
                                         { "sizeAdjustPolicy",
                                             int(QAbstractScrollArea::AdjustToContentsOnFirstShow) } };
    QTest::newRow("label") << "QLabel" << label("Измерение", plain);
    QTest::newRow("checkBox_MeasEn") << "QCheckBox" << QVariantMap { { "text", QString() }, { "checked", false } };
    QTest::newRow("pushButton_SetMeasEn") << "QPushButton" << imageOnly;
    QTest::newRow("pushButton_GetMeasEn") << "QPushButton" << imageOnly;
    QTest::newRow("label_6") << "QLabel" << label("Мин.Раст,c м", plain);
    QTest::newRow("SpinBox_MinDist") << "QSpinBox" << spin(20, 20000, 20);
    QTest::newRow("pushButton_SetMinDist") << "QPushButton" << imageOnly;
    QTest::newRow("pushButton_GetMinDist") << "QPushButton" << imageOnly;
    QTest::newRow("label_2") << "QLabel" << label("Sensor ID:", plain);
    QTest::newRow("spinBox_SensorID") << "QSpinBox" << spin(0, 15, 0);
    QTest::newRow("pushButton_SetSensorId") << "QPushButton" << imageOnly;
    QTest::newRow("label_7") << "QLabel" << label("Диагностика", plain);
    QTest::newRow("checkBox_ResultDiag") << "QCheckBox"
                                         << QVariantMap { { "text", QString() }, { "checkable", true },
                                                { "checked", false }, { "enabled", false } };
    QTest::newRow("pushButton_Diagnostics") << "QPushButton" << imageOnly;
    QTest::newRow("label_9") << "QLabel" << label("Режим изл.:", plain);
    QTest::newRow("comboBox_TxMode") << "QComboBox" << QVariantMap { { "currentIndex", 0 }, { "editable", false } };
    QTest::newRow("pushButton_SetTxMode") << "QPushButton" << imageOnly;
    QTest::newRow("pushButton_GetTxMode") << "QPushButton" << imageOnly;
    QTest::newRow("label_11") << "QLabel" << label("Чувствит.", plain);
    QTest::newRow("spinBox_Sensitivity") << "QSpinBox" << spin(1, 9, 5);
    QTest::newRow("pushButton_SetSensitivity") << "QPushButton" << imageOnly;
    QTest::newRow("pushButton_GetSensitivity") << "QPushButton" << imageOnly;
    // Frame shape and shadow are enums, compared as ints through comparable().
    QTest::newRow("line") << "QFrame"
                          << QVariantMap { { "frameShape", int(QFrame::HLine) },
                                 { "frameShadow", int(QFrame::Sunken) } };
    QTest::newRow("pushButton_SaveSettings") << "QPushButton" << QVariantMap { { "text", "Сохранить" } };
    QTest::newRow("pushButton_GetAllSettings") << "QPushButton" << QVariantMap { { "text", "Читать все" } };
}

void tst_MainWindow::widgetTree()
{
    QFETCH(QString, className);
    QFETCH(QVariantMap, properties);
    MainWindow window;
    // The row tag is the object name to look up.
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    // The packet viewer is a window of its own among the children, with labels of the same names.
    QList<QWidget*> found = window.findChildren<QWidget*>(name);
    // Widgets whose top-level window is not the main window are dropped, leaving the one in the
    // main form.
    found.erase(std::remove_if(found.begin(), found.end(), [&window](QWidget* w) { return w->window() != &window; }),
        found.end());
    // Exactly one match: a duplicate name inside the main window fails here.
    QCOMPARE(found.size(), 1);
    QCOMPARE(QString::fromLatin1(found.first()->metaObject()->className()), className);
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        // An invalid QVariant means the widget has no property of that name; the message names it.
        const QVariant actual = found.first()->property(it.key().toLatin1());
        QVERIFY2(actual.isValid(), qPrintable(it.key()));
        QVERIFY2(comparable(actual) == comparable(it.value()),
            qPrintable(QStringLiteral("%1: %2 instead of %3")
                           .arg(it.key(), comparable(actual).toString(), comparable(it.value()).toString())));
    }
}

void tst_MainWindow::positions_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QRect>("cell"); // x = column, y = row, width = column span, height = row span

    // Adds a row whose tag is the item's object name; spans default to 1. The QRect holds column
    // before row: row("textEdit_log", ..., 3, 0, 1, 2) gives QRect(0, 3, 2, 1).
    auto row = [](const char* item, const char* layout, int r, int c, int rowSpan = 1, int colSpan = 1) {
        QTest::newRow(item) << QString::fromLatin1(layout) << QRect(c, r, colSpan, rowSpan);
    };
    row("tabWidget", "gridLayout_2", 0, 0, 3, 1);
    row("horizontalLayout_6", "gridLayout_2", 0, 1);
    row("verticalLayout", "gridLayout_2", 1, 1);
    row("textEdit_log", "gridLayout_2", 3, 0, 1, 2);
    row("horizontalLayout_4", "gridLayout_6", 0, 0);
    row("groupBox", "gridLayout_6", 1, 0);
    row("groupBox_2", "gridLayout_6", 3, 0, 1, 2);
    row("lineEdit_FileName", "gridLayout_5", 0, 0);
    row("pushButton_SelectFile", "gridLayout_5", 0, 1);
    row("pushButton_StartFmwrUpdater", "gridLayout_5", 0, 2);
    row("progressBar_StausUpdater", "gridLayout_5", 1, 0, 1, 3);
    row("label_Distance", "gridLayout_3", 0, 0);
    row("widget_plot", "gridLayout_3", 1, 0);
    row("label_4", "gridLayout", 0, 0);
    row("comboBox_com_list", "gridLayout", 0, 1);
    row("pushButton_com_scan", "gridLayout", 0, 2);
    row("toolButton_connect", "gridLayout", 0, 3);
    row("pushButton_ListPack", "gridLayout", 0, 4);
    row("label_8", "gridLayout", 1, 0);
    row("spinBox_SensorIDReq", "gridLayout", 1, 1);
    // The settings grid, six rows by four columns. nullptr marks an empty cell, such as the third
    // column of the diagnostics row.
    const char* settings[6][4] = {
        { "label", "checkBox_MeasEn", "pushButton_SetMeasEn", "pushButton_GetMeasEn" },
        { "label_6", "SpinBox_MinDist", "pushButton_SetMinDist", "pushButton_GetMinDist" },
        { "label_2", "spinBox_SensorID", "pushButton_SetSensorId", nullptr },
        { "label_7", "checkBox_ResultDiag", nullptr, "pushButton_Diagnostics" },
        { "label_9", "comboBox_TxMode", "pushButton_SetTxMode", "pushButton_GetTxMode" },
        { "label_11", "spinBox_Sensitivity", "pushButton_SetSensitivity", "pushButton_GetSensitivity" },
    };
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 4; ++c)
            if (settings[r][c])
                row(settings[r][c], "gridLayout_4", r, c);
    // Below the six settings rows, the separator and the button row each span all four columns.
    row("line", "gridLayout_4", 6, 0, 1, 4);
    row("horizontalLayout", "gridLayout_4", 7, 0, 1, 4);
}

void tst_MainWindow::positions()
{
    QFETCH(QString, layout);
    QFETCH(QRect, cell);
    MainWindow window;
    auto* grid = window.findChild<QGridLayout*>(layout);
    QVERIFY(grid);
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    int index = -1;
    for (int i = 0; i < grid->count(); ++i) {
        QLayoutItem* item = grid->itemAt(i);
        // A grid item holds a widget or a nested layout, and either is matched by object name. A
        // spacer has neither and is skipped.
        const QObject* object = item->widget() ? static_cast<QObject*>(item->widget()) : item->layout();
        if (object && object->objectName() == name)
            index = i;
    }
    // Only direct items count: a widget inside a nested layout is not found here.
    QVERIFY2(index >= 0, "not directly in this layout");
    int r, c, rowSpan, colSpan;
    // Row, column and spans are rearranged into the table's QRect order before comparing.
    grid->getItemPosition(index, &r, &c, &rowSpan, &colSpan);
    QCOMPARE(QRect(c, r, colSpan, rowSpan), cell);
}

// Each container's top-level layout must be a QGridLayout of the given name.
void tst_MainWindow::layoutsOfWidgets()
{
    MainWindow window;
    const QList<QPair<const char*, const char*>> owners {
        { "centralWidget", "gridLayout_2" },
        { "tab_2", "gridLayout_6" },
        { "groupBox", "gridLayout_4" },
        { "groupBox_2", "gridLayout_5" },
        { "tab", "gridLayout_3" },
        { "groupBox_4", "gridLayout" },
    };
    for (const auto& owner : owners) {
        auto* widget = window.findChild<QWidget*>(owner.first);
        QVERIFY2(widget && widget->layout(), owner.first);
        QCOMPARE(widget->layout()->objectName(), QString::fromLatin1(owner.second));
        QVERIFY(qobject_cast<QGridLayout*>(widget->layout()));
    }
}

void tst_MainWindow::boxLayouts_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QStringList>("items"); // "|" is a spacer

    QTest::newRow("horizontalLayout_4") << "QHBoxLayout"
                                        << QStringList { "label_5", "label_FirmwareRevision",
                                               "pushButton_GetFmwrRevision" };
    QTest::newRow("horizontalLayout_6") << "QHBoxLayout" << QStringList { "groupBox_4" };
    QTest::newRow("verticalLayout") << "QVBoxLayout" << QStringList { "horizontalLayout_5", "tableWidget_Tracker" };
    QTest::newRow("horizontalLayout_5") << "QHBoxLayout" << QStringList { "label_3", "|", "checkBox_dispObjs" };
    QTest::newRow("horizontalLayout") << "QHBoxLayout"
                                      << QStringList { "pushButton_SaveSettings", "|", "pushButton_GetAllSettings" };
}

void tst_MainWindow::boxLayouts()
{
    QFETCH(QString, className);
    QFETCH(QStringList, items);
    MainWindow window;
    auto* layout = window.findChild<QLayout*>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(layout);
    QCOMPARE(QString::fromLatin1(layout->metaObject()->className()), className);
    QStringList actual;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        // Every spacer in these box layouts is expected at a size hint of 40×20.
        if (item->spacerItem()) {
            QCOMPARE(item->spacerItem()->sizeHint(), QSize(40, 20));
            actual << "|";
        } else {
            // Other items are a widget or a nested layout, named by object name.
            actual << (item->widget() ? item->widget()->objectName() : item->layout()->objectName());
        }
    }
    QCOMPARE(actual, items);
}

void tst_MainWindow::spacingMarginsAndStretch()
{
    MainWindow window;
    for (const char* name :
        { "gridLayout_2", "gridLayout_6", "horizontalLayout_4", "gridLayout_4", "horizontalLayout", "gridLayout_5",
            "gridLayout_3", "horizontalLayout_6", "gridLayout", "verticalLayout", "horizontalLayout_5" }) {
        // Searched under the central widget only, where each name must occur exactly once.
        const QList<QLayout*> found = window.centralWidget()->findChildren<QLayout*>(name);
        QCOMPARE(found.size(), 1);
        QLayout* layout = found.first();
        // Every listed layout has spacing 6. Grid layouts also have 11 px margins on each side;
        // box layouts' margins are not checked.
        QCOMPARE(layout->spacing(), 6);
        if (qobject_cast<QGridLayout*>(layout))
            QCOMPARE(layout->contentsMargins(), QMargins(11, 11, 11, 11));
    }
    // Stretch 20 is checked in three places: column 0 of gridLayout_2 (tabs, and the log's first
    // column), column 0 of gridLayout_5 (the file name), and row 1 of gridLayout_3 (the plot).
    QCOMPARE(window.findChild<QGridLayout*>("gridLayout_2")->columnStretch(0), 20);
    QCOMPARE(window.findChild<QGridLayout*>("gridLayout_5")->columnStretch(0), 20);
    QCOMPARE(window.findChild<QGridLayout*>("gridLayout_3")->rowStretch(1), 20);

    // The spacers of the grids: (layout, row, column, orientation as the direction that expands).
    const QList<std::tuple<const char*, int, int, Qt::Orientation>> spacers {
        { "gridLayout_6", 1, 1, Qt::Horizontal },
        { "gridLayout_6", 2, 0, Qt::Vertical },
        { "gridLayout_2", 2, 1, Qt::Vertical },
    };
    for (const auto& [name, row, column, orientation] : spacers) {
        // itemAtPosition gives null for an empty cell; the check names the layout that lacks its
        // spacer.
        QLayoutItem* item = window.findChild<QGridLayout*>(name)->itemAtPosition(row, column);
        QVERIFY2(item && item->spacerItem(), name);
        QCOMPARE(item->expandingDirections(), Qt::Orientations(orientation));
        // Horizontal spacers are 40×20 and vertical ones 20×40.
        QCOMPARE(item->sizeHint(), orientation == Qt::Horizontal ? QSize(40, 20) : QSize(20, 40));
    }
}

void tst_MainWindow::images_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("resource");
    QTest::addColumn<int>("state"); // QIcon::State

    // Read buttons share the refresh image, write buttons the apply image.
    for (const char* button : { "pushButton_com_scan", "pushButton_GetFmwrRevision", "pushButton_Diagnostics",
             "pushButton_GetMeasEn", "pushButton_GetMinDist", "pushButton_GetTxMode", "pushButton_GetSensitivity" })
        QTest::newRow(button) << button << ":/rcs/icons/refresh.png" << int(QIcon::Off);
    for (const char* button : { "pushButton_SetMeasEn", "pushButton_SetMinDist", "pushButton_SetSensorId",
             "pushButton_SetTxMode", "pushButton_SetSensitivity" })
        QTest::newRow(button) << button << ":/rcs/icons/apply.png" << int(QIcon::Off);
    // The connect button carries one image for unchecked (Off) and another for checked (On).
    QTest::newRow("toolButton_connect unchecked") << "toolButton_connect"
                                                  << ":/rcs/icons/disconnect_from_port.png" << int(QIcon::Off);
    QTest::newRow("toolButton_connect checked") << "toolButton_connect"
                                                << ":/rcs/icons/connect_to_port.png" << int(QIcon::On);
    QTest::newRow("pushButton_ListPack") << "pushButton_ListPack"
                                         << ":/rcs/icons/list.png" << int(QIcon::Off);
    // MainWindow matches no button, so images() compares the window's own icon.
    QTest::newRow("window") << "MainWindow"
                            << ":/rcs/icons/app.png" << int(QIcon::Off);
}

void tst_MainWindow::images()
{
    QFETCH(QString, widget);
    QFETCH(QString, resource);
    QFETCH(int, state);
    MainWindow window;
    // The window is not a QAbstractButton, so its row gets nullptr and falls back to windowIcon().
    auto* button = window.findChild<QAbstractButton*>(widget);
    const QIcon icon = button ? button->icon() : window.windowIcon();
    const QImage expected = QImage(resource).convertToFormat(QImage::Format_ARGB32);
    QVERIFY(!expected.isNull());
    // Drawn at the resource's own size, so no scaling is involved and the pixels must match the
    // resource exactly.
    const QImage shown = icon.pixmap(expected.size(), QIcon::Normal, QIcon::State(state))
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(shown, expected);
}

void tst_MainWindow::imagesReadableOnLightBackground_data()
{
    QTest::addColumn<QString>("resource");
    for (const char* name : { "refresh", "apply", "connect_to_port", "disconnect_from_port", "list", "app" })
        QTest::newRow(name) << QStringLiteral(":/rcs/icons/%1.png").arg(QLatin1String(name));
}

void tst_MainWindow::imagesReadableOnLightBackground()
{
    QFETCH(QString, resource);
    const QImage image(resource);
    QVERIFY(!image.isNull());
    // At least 30 px a side, so scaling to the button size only shrinks.
    QVERIFY(image.width() >= 30 && image.height() >= 30);
    // At the size the buttons draw them: dark ink covering a fair part of the square.
    const QImage drawn = image.scaled(30, 30, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    double lightness = 0, coverage = 0;
    inkOf(drawn, &lightness, &coverage);
    // Mean lightness under 100 of 255 means dark ink. Coverage between 8 % and 90 % rules out an
    // almost empty image and a filled square.
    QVERIFY2(lightness < 100, qPrintable(QString::number(lightness)));
    QVERIFY2(coverage > 0.08 && coverage < 0.9, qPrintable(QString::number(coverage)));
}

void tst_MainWindow::appendLog_data()
{
    QTest::addColumn<QList<LogCall>>("calls");
    QTest::addColumn<QList<ColouredRun>>("expected");

    // A new line starts with the clock's time as HH:mm:ss.zzz followed by ": ".
    QTest::newRow("new line has stamp and background")
        << QList<LogCall> { { "abc", true, white } } << QList<ColouredRun> { { "14:03:07.045: abc", white } };
    // A continuation (newLine false) joins the current line with no stamp and keeps its own
    // background, giving two runs.
    QTest::newRow("continuation joins the line without stamp")
        << QList<LogCall> { { "Подключение-Tavik...", true, white }, { "OK", false, green } }
        << QList<ColouredRun> { { "14:03:07.045: Подключение-Tavik...", white }, { "OK", green } };
    // On an empty log a continuation simply starts the text, still without a stamp.
    QTest::newRow("continuation on an empty log")
        << QList<LogCall> { { "ОК", false, green } } << QList<ColouredRun> { { "ОК", green } };
    QTest::newRow("lines in order, failure mark in red")
        << QList<LogCall> { { "one", true, white }, { "Чтение версии ПО... ", true, white },
               { "ошибка! Нет ответа от устройства!", false, red } }
        << QList<ColouredRun> { { "14:03:07.045: one\n14:03:07.045: Чтение версии ПО... ", white },
               { "ошибка! Нет ответа от устройства!", red } };
    // Text goes in as plain text: tags and entities appear literally and are not read as HTML.
    QTest::newRow("markup shown as written")
        << QList<LogCall> { { "Файл прошивки \"<b>x</b>&lt;.bin\"", true, white } }
        << QList<ColouredRun> { { "14:03:07.045: Файл прошивки \"<b>x</b>&lt;.bin\"", white } };
}

void tst_MainWindow::appendLog()
{
    QFETCH(QList<LogCall>, calls);
    QFETCH(QList<ColouredRun>, expected);
    MainWindow window;
    useTestClock(window);
    auto* log = window.findChild<QTextEdit*>("textEdit_log");
    // Cleared so the document holds only what the rows append.
    log->clear();
    for (const LogCall& call : calls)
        appendLog(window, call);
    QCOMPARE(colouredRuns(log->document()), expected);
}

void tst_MainWindow::continuationAfterOperatorMovedCursor()
{
    MainWindow window;
    useTestClock(window);
    auto* log = window.findChild<QTextEdit*>("textEdit_log");
    log->clear();
    appendLog(window, { "Запись ключа для программирования... ", true, white });
    // Typed text lands after the first line, where the pane's cursor is.
    QTest::keyClicks(log, "typed");
    QTextCursor start = log->textCursor();
    start.movePosition(QTextCursor::Start);
    // With the cursor moved to the start, the continuation must still go to the end of the
    // document, after "typed".
    log->setTextCursor(start);

    appendLog(window, { "ОК", false, green });

    QCOMPARE(log->toPlainText(), QStringLiteral("14:03:07.045: Запись ключа для программирования... typedОК"));
    QCOMPARE(colouredRuns(log->document()).last(), (ColouredRun { "ОК", green }));
}

void tst_MainWindow::logScrollsToNewestLine()
{
    MainWindow window;
    window.show();
    // The scroll bar has a range only once the pane is laid out on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QScrollBar* bar = window.findChild<QTextEdit*>("textEdit_log")->verticalScrollBar();
    // Thirty lines overflow the pane's 75 px maximum height, so the bar gets a range.
    for (int i = 0; i < 30; ++i)
        appendLog(window, { QStringLiteral("line %1").arg(i), true, white });
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());

    // After the operator scrolls to the top, even a continuation brings the view back to the
    // newest line.
    bar->setValue(0);
    appendLog(window, { " more", false, white });
    QCOMPARE(bar->value(), bar->maximum());
}

void tst_MainWindow::updateEnd_data()
{
    QTest::addColumn<qint64>("durationMs");
    QTest::addColumn<QString>("runTime");

    // 125 400 ms is 2 min 5.4 s; the 400 ms are dropped, not rounded.
    QTest::newRow("125 400 ms") << qint64(125400) << "Время выполнения 2 мин 5 сек";
    QTest::newRow("nothing") << qint64(0) << "Время выполнения 0 мин 0 сек";
    // 59 999 ms gives 59 s: seconds are truncated.
    QTest::newRow("just under a minute") << qint64(59999) << "Время выполнения 0 мин 59 сек";
    // Minutes are not carried into hours: 3 600 000 ms reads 60 min.
    QTest::newRow("an hour") << qint64(3600000) << "Время выполнения 60 мин 0 сек";
    // A negative duration, as after the clock is set back, is reported as zero.
    QTest::newRow("clock set back") << qint64(-5000) << "Время выполнения 0 мин 0 сек";
}

void tst_MainWindow::updateEnd()
{
    QFETCH(qint64, durationMs);
    QFETCH(QString, runTime);
    MainWindow window;
    useTestClock(window);
    auto* progress = window.findChild<QProgressBar*>("progressBar_StausUpdater");
    // Set to 40 so the reset at the start of an update shows.
    progress->setValue(40);

    busyChanged(window, true);
    QCOMPARE(progress->value(), 0);
    // The test clock moves only here, so the measured duration is exactly durationMs.
    nowMs += durationMs;
    busyChanged(window, false);

    // The end lines carry the stamp of the moved clock, formatted as the log formats it.
    const QString stamp = QDateTime::fromMSecsSinceEpoch(nowMs).toString("HH:mm:ss.zzz: ");
    const QStringList lines = logLines(window);
    QVERIFY(lines.size() >= 2);
    // The last two lines are the end message and the run time, both stamped.
    QCOMPARE(lines.mid(lines.size() - 2), (QStringList { stamp + "Обновление ПО завершено", stamp + runTime }));
}

void tst_MainWindow::rejectedUpdateStillReportsItsEnd()
{
    MainWindow window;
    useTestClock(window);
    // A path that cannot exist, so the update stops at the file check.
    const QString missing = QStringLiteral("/nonexistent/orvel-firmware.bin");
    window.findChild<QLineEdit*>("lineEdit_FileName")->setText(missing);
    window.findChild<QPushButton*>("pushButton_StartFmwrUpdater")->click();

    // The outcome follows the two lines of the end.
    QTRY_VERIFY_WITH_TIMEOUT(lastLogLine(window).startsWith("14:03:07.045: Результат: "), 10000);
    const QStringList lines = logLines(window);
    // The file line and the error are one line: the error is appended as a continuation, with no
    // stamp or space after the closing quote.
    QVERIFY(lines.contains("14:03:07.045: Файл прошивки \"" + missing + "\"Ошибка! Указанный файл не существует"));
    QCOMPARE(lines.at(lines.size() - 3), QStringLiteral("14:03:07.045: Обновление ПО завершено"));
    // The clock never moves here, so the run time reads 0 min 0 sec and every stamp is startMs's.
    QCOMPARE(lines.at(lines.size() - 2), QStringLiteral("14:03:07.045: Время выполнения 0 мин 0 сек"));
    QCOMPARE(lines.last(),
        QStringLiteral("14:03:07.045: Результат: ошибка на этапе «проверка файла»: Указанный файл не существует. "
                       "ПО датчика не изменено"));
}

void tst_MainWindow::portScanReplacesTypedEntry()
{
    MainWindow window;
    auto* ports = window.findChild<QComboBox*>("comboBox_com_list");
    QVERIFY(ports->isEditable());
    // The combo is editable: text typed by the operator is not one of its items.
    ports->setEditText("/dev/typed-by-operator");
    QCOMPARE(ports->currentText(), QStringLiteral("/dev/typed-by-operator"));

    auto* scan = window.findChild<QPushButton*>("pushButton_com_scan");
    // Clicked twice, so the second scan must not add the ports again.
    scan->click();
    scan->click();
    QStringList listed;
    for (int i = 0; i < ports->count(); ++i)
        listed << ports->itemText(i);
    QStringList system;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        system << info.portName();
    // The serial ports come first, in QSerialPortInfo's order; other entries may follow.
    QCOMPARE(listed.mid(0, system.size()), system);
    // removeDuplicates returns how many it removed; zero means each entry appears once.
    QCOMPARE(listed.removeDuplicates(), 0);
    QVERIFY(!listed.contains("/dev/typed-by-operator"));
    // After a scan the current text is the first item; with an empty list, value(0) gives an empty
    // string.
    QCOMPARE(ports->currentText(), listed.value(0));
}

// The CAN interfaces of the installed plugins come after the serial ports and the simulators, each
// once, however often the list is scanned.
void tst_MainWindow::portListOffersCanInterfaces()
{
    // The interfaces the plugins report, used as the expected end of the list.
    const QStringList interfaces = CanInterfaceScan::pluginInterfaces();
    // Qt's virtual bus lists its channels whether or not a server runs.
    QVERIFY2(interfaces.contains("virtualcan:can0"), qPrintable(interfaces.join(' ')));
    QStringList system;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        system << info.portName();

    MainWindow window;
    auto* ports = window.findChild<QComboBox*>("comboBox_com_list");
    // Reads the items afresh on each call, since the CAN part of the list may arrive after a click
    // returns.
    auto listed = [ports] {
        QStringList names;
        for (int i = 0; i < ports->count(); ++i)
            names << ports->itemText(i);
        return names;
    };
    auto* scan = window.findChild<QPushButton*>("pushButton_com_scan");
    // Checked after 0, then 1, then 2 more clicks (3 in all), so repeated scans must neither drop
    // nor duplicate entries.
    for (int scans = 0; scans <= 2; ++scans) {
        for (int press = 0; press < scans; ++press)
            scan->click();
        // QTRY waits until the interfaces, which can come later than the serial ports, form the
        // end of the list.
        QTRY_COMPARE(listed().mid(listed().size() - interfaces.size()), interfaces);
        QStringList names = listed();
        QCOMPARE(names.mid(0, system.size()), system);
        QCOMPARE(names.removeDuplicates(), 0);
    }
}

void tst_MainWindow::connectToggle_data()
{
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<QString>("outcome");

    // A reachable row uses the pseudo-terminal's port name, the other a path that does not exist.
    QTest::newRow("pseudo-terminal") << true << "Подключение-Tavik...OK";
    QTest::newRow("missing device") << false << "Подключение-Tavik...Ошибка подключения к порту";
}

void tst_MainWindow::connectToggle()
{
    QFETCH(bool, reachable);
    QFETCH(QString, outcome);
    PtyPair pty;
    QVERIFY(pty.isValid());
    MainWindow window;
    useTestClock(window);
    auto* ports = window.findChild<QComboBox*>("comboBox_com_list");
    // Typed into the editable port list as an operator would.
    ports->setEditText(reachable ? pty.portName() : QStringLiteral("/dev/orvel-no-such-port"));
    auto* connectButton = window.findChild<QToolButton*>("toolButton_connect");

    connectButton->click();
    // The button is checked as soon as it is clicked, before the connect result is known.
    QVERIFY(connectButton->isChecked());
    // Attempt and outcome share one stamped line: the outcome follows "Подключение-Tavik..." as a
    // continuation.
    QTRY_VERIFY_WITH_TIMEOUT(logLines(window).contains("14:03:07.045: " + outcome), 5000);
    if (reachable) {
        // Seven bytes are expected on the far side right after connecting, read with a 3 s limit.
        QCOMPARE(pty.read(3000, 7), QByteArray("C\rS8\rO\r"));
        // The port runs at 57600 baud, whatever the pseudo-terminal had before.
        const int fd = ::open(pty.portName().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        QVERIFY(fd >= 0);
        // The port is opened again by name and its settings read with tcgetattr; output and input
        // speed must both be 57600.
        termios settings {};
        QCOMPARE(tcgetattr(fd, &settings), 0);
        ::close(fd);
        QCOMPARE(cfgetospeed(&settings), speed_t(B57600));
        QCOMPARE(cfgetispeed(&settings), speed_t(B57600));
    } else {
        // A refused connect unchecks the button by itself, without a request of its own.
        QTRY_VERIFY_WITH_TIMEOUT(!connectButton->isChecked(), 5000);
        // The automatic uncheck after a failure must not count as a disconnect request, so no
        // disconnect line may appear.
        QVERIFY(!logLines(window).contains("14:03:07.045: Отключение-Tavik..."));
        return;
    }

    // A second click unchecks at once, and the disconnect line follows.
    connectButton->click();
    QVERIFY(!connectButton->isChecked());
    QTRY_COMPARE_WITH_TIMEOUT(lastLogLine(window), QStringLiteral("14:03:07.045: Отключение-Tavik..."), 5000);
}

void tst_MainWindow::fileSelection()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString first = dir.filePath("first.bin");
    QFile file(first);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    MainWindow window;
    // The window keeps one file dialog among its children; finding it lets the test drive it.
    auto* dialog = window.findChild<QFileDialog*>();
    QVERIFY(dialog);
    // ExistingFile: only a file that exists can be chosen, hence the empty file created above.
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
    auto* fileName = window.findChild<QLineEdit*>("lineEdit_FileName");
    auto* select = window.findChild<QPushButton*>("pushButton_SelectFile");

    // The click blocks while the dialog runs its own event loop. This zero-delay timer, queued
    // first, fires inside that loop and accepts the dialog with the file.
    QTimer::singleShot(0, dialog, [dialog, first] {
        dialog->selectFile(first);
        static_cast<QDialog*>(dialog)->accept();
    });
    select->click();
    QCOMPARE(fileName->text(), first);
    QCOMPARE(dialog->nameFilters(), QStringList { "Файлы прошивки (*.bin *.ldr)" });

    // Cancelling leaves the chosen file in the line edit.
    QTimer::singleShot(0, dialog, &QFileDialog::reject);
    select->click();
    QCOMPARE(fileName->text(), first);
    // The dialog stays in the directory of the last chosen file.
    QCOMPARE(dialog->directory().absolutePath(), QFileInfo(first).absolutePath());

    // Starting the update logs the chosen file name in quotes.
    window.findChild<QPushButton*>("pushButton_StartFmwrUpdater")->click();
    QTRY_VERIFY_WITH_TIMEOUT(
        window.findChild<QTextEdit*>("textEdit_log")->toPlainText().contains("Файл прошивки \"" + first + "\""), 5000);
}

namespace {
// Filled by captureWarnings while it is installed; a global because a message handler is a plain
// function with no context.
QStringList capturedWarnings;
void captureWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // Debug and info output is allowed; warnings and anything graver are kept.
    if (type != QtDebugMsg && type != QtInfoMsg)
        capturedWarnings << message;
}
}

void tst_MainWindow::exitClosesPortQuietly()
{
    PtyPair pty;
    QVERIFY(pty.isValid());
    {
        MainWindow window;
        window.show();
        window.findChild<QComboBox*>("comboBox_com_list")->setEditText(pty.portName());
        window.findChild<QToolButton*>("toolButton_connect")->click();
        // The bytes confirm the connection, so the port is open when the window is destroyed.
        QCOMPARE(pty.read(3000, 7), QByteArray("C\rS8\rO\r"));
        capturedWarnings.clear();
        // Installed last in the block, so only what the window prints while being destroyed at the
        // closing brace is captured.
        qInstallMessageHandler(captureWarnings);
    }
    // Restores Qt's default handler before the check.
    qInstallMessageHandler(nullptr);
    QVERIFY2(capturedWarnings.isEmpty(), qPrintable(capturedWarnings.join(QLatin1Char('\n'))));

    // Serial ports are locked while open; a port left open by the window could not be opened again.
    QSerialPort again(pty.portName());
    QVERIFY2(again.open(QIODevice::ReadWrite), qPrintable(again.errorString()));
}

// QTEST_MAIN creates the application object the widgets need.
QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
