/*
 * Main window of the sensor tool. It passes the operator's requests to a SerialTopTavik client
 * running in a worker thread, and shows the replies in the tracker table, the height plot, the
 * labels and a timestamped log. The take* methods only queue incoming telemetry and add plot
 * points. showTelemetry shows it once per DeferredUpdate pass, or sooner when a log line or a
 * connection change needs the screen to be current. Connect and disconnect requests are queued so
 * that each connectedChanged answer can be matched to the request it settles.
 */
#include "MainWindow.h"
#include "ui_MainWindow.h"

#include "ButtonToolTips.h"
#include "ConnectFailureReason.h"
#include "FrameLinkFactory.h"
#include "LabelMark.h"
#include "LogPaneTools.h"
#include "PlotExport.h"
#include "ReplayLink.h"
#include "SensorClient.h"
#include "SerialTopTavik.h"
#include "SimulatorRegistry.h"
#include "StaleReadings.h"
#include "TextFit.h"
#include "UpdateOutcomeText.h"
#include "WindowSettings.h"
#include "WindowShortcuts.h"
#include "graph_plotter.h"
#include "packs_viewer.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QScrollBar>
#include <QSerialPortInfo>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTextCursor>
#include <QThread>
#include <QtMath>

#include <algorithm>
#include <iterator>

namespace {
// The speed passed with every connect request.
constexpr int kBaudRate = 57600;
// Long enough for the worker to leave any wait: quitting ends its nested event loops at once.
constexpr int kStopTimeoutMs = 5000;

// Column headings of the tracker table, one for each TrackerRow cell.
const char* const kTrackerHeadings[] = { "id", "r", "v", "snr" };
constexpr int kTrackerColumnWidth = 60;
constexpr int kTrackerRowHeight = 20;
constexpr int kSelectedRow = 0;
// Row 1 stays blank, between the selected target and the objects.
constexpr int kFirstObjectRow = 2;
const QColor kSelectedBackground(140, 255, 140);
const QColor kColorFailure(255, 0, 0);
// Length of a plot run, 600000 ms or ten minutes; after that the graphs are cleared and a new run
// starts.
constexpr quint64 kPlotRunMs = 600000;
// Graph indices in the plotter: the selected target's height and the objects' distances.
constexpr int kSelectedGraph = 0;
constexpr int kObjectGraph = 1;
// The client's colours for success and failure marks.
const QColor kColorOk(0, 255, 0);
const QColor kColorError(255, 0, 0);
}

// The clock defaults to wall time in milliseconds, and setClock can replace it; it stamps log
// lines, plot points and update durations.
MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
    , ui(new Ui::MainWindow)
    , clock(&QDateTime::currentMSecsSinceEpoch)
{
    ui->setupUi(this);
    TextFit::widenCaps(this);

    fileDialog = new QFileDialog(this);
    fileDialog->setFileMode(QFileDialog::ExistingFile);

    packsViewer = new packs_viewer(this);

    initTrackerTable();

    // Created without a parent, so the destructor deletes it.
    plotter = new graph_plotter;
    // Plot points follow telemetryMs, so a recording is plotted on its recorded timeline.
    plotter->setClock([this] { return telemetryMs(); });
    plotter->SetPlot(ui->widget_plot);
    plotter->setGraphName(kSelectedGraph, tr("Высота"));
    plotter->setGraphName(kObjectGraph, tr("Объекты"));
    auto* plotExport = new PlotExport(ui->widget_plot);
    connect(plotExport, &PlotExport::saved, this,
        [this](const QString& path) { AppendLog(tr("График сохранён в файл %1").arg(path), true, colorInfo); });
    connect(plotExport, &PlotExport::failed, this, [this](const QString& path, const QString& reason) {
        AppendLog(tr("Не удалось сохранить график в файл %1: %2").arg(path, reason), true, kColorFailure);
    });

    colorInfo = QColor(255, 255, 255, 255);

    // The client lives in its own thread, which has no parent; stopClient ends the thread and has
    // both deleted.
    auto* workerThread = new QThread;
    serialTop = new SerialTopTavik;
    serialTop->moveToThread(workerThread);

    // The box is as wide as a USB adapter's name, whatever the list holds: a long name (a CAN bus on
    // another host, a by-id path) would otherwise widen it at the first show and squeeze the settings
    // beside it. The drop-down and the tooltip show such a name whole.
    const QFontMetrics metrics = ui->comboBox_com_list->fontMetrics();
    ui->comboBox_com_list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Minimum width in average characters: the width of /dev/ttyUSB0 divided by the width of X,
    // rounded up.
    ui->comboBox_com_list->setMinimumContentsLength(
        qCeil(qreal(metrics.horizontalAdvance(QStringLiteral("/dev/ttyUSB0")))
            / metrics.horizontalAdvance(QLatin1Char('X'))));
    ui->comboBox_com_list->addItems(portNames());
    TextFit::fitDropDown(ui->comboBox_com_list);
    // The tooltip follows the current text, so a name too long for the box can still be read in
    // full.
    ui->comboBox_com_list->setToolTip(ui->comboBox_com_list->currentText());
    connect(ui->comboBox_com_list, &QComboBox::currentTextChanged, ui->comboBox_com_list, &QWidget::setToolTip);
    connect(&canScan, &CanInterfaceScan::found, this, &MainWindow::addCanInterfaces);
    // CAN interfaces from plugins are listed in the background and added by addCanInterfaces once
    // found.
    canScan.start();

    // Init runs in the worker thread as soon as that thread starts.
    connect(workerThread, &QThread::started, serialTop, &SerialTopTavik::Init);
    connect(serialTop, &SerialTopTavik::rcvObjs, this, &MainWindow::takeObjects);
    connect(serialTop, &SerialTopTavik::rcvSels, this, &MainWindow::takeSelected);
    connect(serialTop, &SerialTopTavik::rcvNewMeas, this, &MainWindow::takeNewMeas);
    connect(serialTop, &SerialTopTavik::appendLog, this, &MainWindow::AppendLog);
    // A recording's telemetry is plotted at its recorded time, and the plot runs by that time too.
    connect(serialTop->core(), &SensorClient::telemetryRecordedAt, this,
        [this](qint64 timeUs) { recordedMs = timeUs / 1000; });

    workerThread->start(QThread::InheritPriority);

    // Records that the packet viewer was shown, so that remember saves its geometry.
    connect(ui->pushButton_ListPack, &QPushButton::clicked, this, [this] { packsViewerShown = true; });
    connect(ui->pushButton_ListPack, &QPushButton::clicked, packsViewer, &QWidget::show);
    // Each opening of the viewer starts with empty tables.
    connect(ui->pushButton_ListPack, &QPushButton::clicked, packsViewer, &packs_viewer::on_clearTables);
    // Packets are only queued in the viewer; showPendingTelemetry enters them.
    connect(serialTop, &SerialTopTavik::rcv_Pack, packsViewer, &packs_viewer::deferPacketRx);
    connect(serialTop, &SerialTopTavik::trm_Pack, packsViewer, &packs_viewer::deferPacketTx);
    connect(ui->pushButton_GetFmwrRevision, &QPushButton::clicked, serialTop, &SerialTopTavik::getFirmwareRevision);
    connect(serialTop, &SerialTopTavik::rcv_FirmwareRevision, ui->label_FirmwareRevision, &QLabel::setText);
    // The label is widened only after its text is set, since that connection was made earlier and
    // so runs first.
    connect(serialTop, &SerialTopTavik::rcv_FirmwareRevision, this,
        [this] { TextFit::widenCap(ui->label_FirmwareRevision); });
    connect(serialTop, &SerialTopTavik::rcv_StateMeasEn, ui->checkBox_MeasEn, &QCheckBox::setChecked);
    connect(serialTop, &SerialTopTavik::rcv_ThlDistance, ui->SpinBox_MinDist, &QSpinBox::setValue);
    connect(serialTop, &SerialTopTavik::rcv_ResultDiagnostic, ui->checkBox_ResultDiag, &QCheckBox::setChecked);
    connect(serialTop, &SerialTopTavik::rcv_RadarIdentificator, ui->spinBox_SensorID, &QSpinBox::setValue);
    connect(serialTop, &SerialTopTavik::rcv_TxMode, ui->comboBox_TxMode, &QComboBox::setCurrentIndex);
    connect(ui->pushButton_GetMeasEn, &QPushButton::clicked, serialTop, &SerialTopTavik::getStateMeasEn);
    connect(ui->pushButton_GetMinDist, &QPushButton::clicked, serialTop, &SerialTopTavik::getThresholdDistLow);
    connect(ui->pushButton_Diagnostics, &QPushButton::clicked, serialTop, &SerialTopTavik::getResultDiagnostis);
    connect(ui->pushButton_GetAllSettings, &QPushButton::clicked, serialTop, &SerialTopTavik::getALlSettings);
    connect(ui->pushButton_SetMeasEn, &QPushButton::clicked, this, &MainWindow::checkStateMeasEn);
    connect(ui->pushButton_SetMinDist, &QPushButton::clicked, this, &MainWindow::checkThresholdDistLow);
    connect(ui->pushButton_SetSensorId, &QPushButton::clicked, this, &MainWindow::checkSensorId);
    connect(ui->pushButton_SaveSettings, &QPushButton::clicked, serialTop, &SerialTopTavik::saveSettings);
    // Every change of the requested sensor id goes to the client, including the change that
    // showRemembered makes.
    connect(
        ui->spinBox_SensorIDReq, qOverload<int>(&QSpinBox::valueChanged), serialTop, &SerialTopTavik::CheckSensorId);
    connect(ui->pushButton_GetTxMode, &QPushButton::clicked, serialTop, &SerialTopTavik::getTxMode);
    connect(ui->pushButton_GetSensitivity, &QPushButton::clicked, serialTop, &SerialTopTavik::getSensitivity);
    connect(serialTop, &SerialTopTavik::rcv_Sensitivity, ui->spinBox_Sensitivity, &QSpinBox::setValue);
    connect(serialTop, &SerialTopTavik::progressChanged, ui->progressBar_StausUpdater, &QProgressBar::setValue);
    connect(serialTop, &SerialTopTavik::busyChanged, this, &MainWindow::on_BusyChanged);

    setUpOperatorAids();
}

MainWindow::~MainWindow()
{
    // Settings are gathered while the widgets still exist, before the client thread stops and the
    // ui is deleted.
    remember();
    stopClient();
    delete plotter;
    delete ui;
}

// Queued, so that setProgrammingKey runs in the core's thread instead of the GUI thread.
void MainWindow::setProgrammingKey(const QByteArray& key)
{
    SensorClient* core = serialTop->core();
    QMetaObject::invokeMethod(
        core, [core, key] { core->setProgrammingKey(key); }, Qt::QueuedConnection);
}

void MainWindow::setClock(Clock newClock)
{
    clock = std::move(newClock);
}

void MainWindow::setReplaySpeed(double speed)
{
    SensorClient* core = serialTop->core();
    // Only replaySpeed is set; the rest of Options stays default-constructed.
    FrameLinkFactory::Options options;
    options.replaySpeed = speed;
    QMetaObject::invokeMethod(
        core, [core, options] { core->setLinkOptions(options); }, Qt::QueuedConnection);
}

void MainWindow::playRecording(const QString& path)
{
    // Checking the button emits toggled, and on_toolButton_connect_toggled then connects to the
    // replay name; a button that is already checked emits nothing, so no new connect follows.
    ui->comboBox_com_list->setEditText(ReplayLink::replayName(path));
    ui->toolButton_connect->setChecked(true);
}

qint64 MainWindow::telemetryMs() const
{
    // Uses the recording's time once a recording has reported one since the last connect, else the
    // clock.
    return recordedMs ? *recordedMs : clock();
}

void MainWindow::useSettings(WindowSettings* newSettings)
{
    settings = newSettings;
    // A missing settings file is only informational and shown in white; any other problem is shown
    // in red.
    if (!settings->problem().isEmpty())
        AppendLog(
            settings->problem(), true, settings->state() == WindowSettings::State::Missing ? colorInfo : kColorFailure);
    showRemembered();
}

void MainWindow::showRemembered()
{
    if (!settings->windowGeometry().isEmpty())
        restoreGeometry(settings->windowGeometry());
    if (!settings->packetViewerGeometry().isEmpty())
        packsViewer->restoreGeometry(settings->packetViewerGeometry());
    const QString port = settings->port();
    if (!port.isEmpty()) {
        // A remembered port that is not in the list is still shown as typed text, so it can be
        // connected to once it appears.
        const int index = ui->comboBox_com_list->findText(port);
        if (index >= 0)
            ui->comboBox_com_list->setCurrentIndex(index);
        else
            ui->comboBox_com_list->setEditText(port);
    }
    // Sent to the client as the operator's change would be.
    ui->spinBox_SensorIDReq->setValue(settings->address());
    firmwareFolder = settings->firmwareFolder();
    // A remembered folder that no longer exists leaves the dialog's directory as it is.
    if (!firmwareFolder.isEmpty() && QDir(firmwareFolder).exists())
        fileDialog->setDirectory(firmwareFolder);
}

// Every entry of the window is written, what this run changed and what it found, so that an entry
// that could not be used is gone after one run.
void MainWindow::remember()
{
    if (!settings)
        return;
    settings->setWindowGeometry(saveGeometry());
    // The geometry of a viewer that was never opened this run is unknown, so the stored value is
    // kept.
    settings->setPacketViewerGeometry(
        packsViewerShown ? packsViewer->saveGeometry() : settings->packetViewerGeometry());
    // The last port connected to during this run, else the stored one.
    settings->setPort(connectedPort.isEmpty() ? settings->port() : connectedPort);
    settings->setAddress(ui->spinBox_SensorIDReq->value());
    settings->setFirmwareFolder(firmwareFolder);
}

// The worker thread is ended from inside, after what it is doing now: a running update is told to
// stop, every wait of the thread ends at once, and only when nothing of the client is left on its
// stack is the port closed, so that no request is written to a closed port.
void MainWindow::stopClient()
{
    // serialTop lives in the worker thread, so the lambda invoked below is queued there and runs
    // once the current work returns to that thread's event loop.
    QThread* workerThread = serialTop->thread();
    connect(workerThread, &QThread::finished, serialTop, [client = serialTop] { client->DisconnectFromPort(); });
    connect(workerThread, &QThread::finished, serialTop, &QObject::deleteLater);
    QMetaObject::invokeMethod(serialTop, [client = serialTop] {
        client->abortUpdate();
        QThread::currentThread()->quit();
    });
    // A thread that will not stop must not be destroyed; the end of the process takes it.
    if (workerThread->wait(kStopTimeoutMs))
        delete workerThread;
}

// Pending telemetry is shown first, so the table matches the moment of the log line. With NewLine,
// the text starts a new block stamped HH:mm:ss.zzz from the clock. Without it, the text is
// appended to the last line in the given background colour.
void MainWindow::AppendLog(QString s, bool NewLine, QColor color)
{
    showPendingTelemetry();
    QTextEdit* log = ui->textEdit_log;
    QTextCursor end(log->document());
    end.movePosition(QTextCursor::End);
    if (NewLine) {
        const QString stamp = QDateTime::fromMSecsSinceEpoch(clock()).toString(QStringLiteral("HH:mm:ss.zzz"));
        QTextCharFormat format;
        format.setBackground(color);
        // Plain text always: QTextEdit::append would take a message that looks like HTML (a file name
        // with "<b>" in it) for markup and show something else than what happened.
        if (!log->document()->isEmpty())
            end.insertBlock();
        end.insertText(stamp + QStringLiteral(": ") + s, format);
    } else {
        log->setTextCursor(end);
        log->setTextBackgroundColor(color);
        log->insertPlainText(s);
    }
    // Keeps the newest line in view.
    log->verticalScrollBar()->setValue(log->verticalScrollBar()->maximum());
}

// The system's serial ports, then those of simulators running on this machine; the CAN interfaces
// follow as their scan finds them.
QStringList MainWindow::portNames()
{
    QStringList names;
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts())
        names << port.portName();
    // A simulator port that is already among the system's ports is not listed twice.
    for (const QString& simulatorPort : SimulatorRegistry::runningPorts())
        if (!names.contains(simulatorPort))
            names << simulatorPort;
    return names;
}

void MainWindow::on_pushButton_com_scan_clicked()
{
    const QStringList names = portNames();
    ui->comboBox_com_list->clear();
    ui->comboBox_com_list->addItems(names);
    TextFit::fitDropDown(ui->comboBox_com_list);
    // If a scan is still running, start does nothing, and that scan's names are added when it
    // ends.
    canScan.start();
}

void MainWindow::addCanInterfaces(const QStringList& names)
{
    QComboBox* ports = ui->comboBox_com_list;
    // The first item added to an empty list would replace a name the operator typed meanwhile.
    const QString typed = ports->count() == 0 ? ports->currentText() : QString();
    // Names already in the list are skipped.
    for (const QString& name : names)
        if (ports->findText(name) < 0)
            ports->addItem(name);
    if (!typed.isEmpty())
        ports->setEditText(typed);
    TextFit::fitDropDown(ports);
}

void MainWindow::on_toolButton_connect_toggled(bool checked)
{
    if (checked) {
        // Remembered for the settings even if the connection fails.
        connectedPort = ui->comboBox_com_list->currentText();
        // One queue entry per request, a port name for a connect and nothing for a disconnect, so
        // followConnection can pair each answer with its request.
        connectionRequests.enqueue(connectedPort);
        serialTop->ConnectToPort(connectedPort, kBaudRate);
        // The next height report clears the graphs and starts a new run; the plot follows the
        // clock until a recording reports its time.
        plotStarted = false;
        recordedMs.reset();
    } else {
        connectionRequests.enqueue(std::nullopt);
        serialTop->DisconnectFromPort();
    }
}

void MainWindow::on_BusyChanged(bool state)
{
    if (state) {
        ui->progressBar_StausUpdater->setValue(0);
        updateStartMs = clock();
        return;
    }
    // A wall clock set back during the update must not give a negative run time.
    const qint64 elapsedMs = qMax<qint64>(0, clock() - updateStartMs);
    const qint64 minutes = elapsedMs / 60000;
    // Seconds within the minute: 125000 ms gives 2 minutes and 125 - 120 = 5 seconds.
    const qint64 seconds = elapsedMs / 1000 - 60 * minutes;
    AppendLog(tr("Обновление ПО завершено"), true, colorInfo);
    AppendLog(tr("Время выполнения %1 мин %2 сек").arg(minutes).arg(seconds), true, colorInfo);
}

void MainWindow::initTrackerTable()
{
    QTableWidget* table = ui->tableWidget_Tracker;
    table->setColumnCount(int(std::size(kTrackerHeadings)));
    for (int column = 0; column < table->columnCount(); ++column) {
        table->setHorizontalHeaderItem(column, new QTableWidgetItem(QString::fromLatin1(kTrackerHeadings[column])));
        table->setColumnWidth(column, kTrackerColumnWidth);
    }
    table->setRowCount(trackerRowCount);
    for (int row = 0; row < trackerRowCount; ++row)
        table->setRowHeight(row, kTrackerRowHeight);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);

    for (int row = 0; row < trackerRowCount; ++row) {
        // Each row's four items are kept in trackerRows so that cells can be written without table
        // lookups; the table owns the items.
        TrackerRow cells { new QTableWidgetItem, new QTableWidgetItem, new QTableWidgetItem, new QTableWidgetItem };
        table->setItem(row, 0, cells.id);
        table->setItem(row, 1, cells.r);
        table->setItem(row, 2, cells.v);
        table->setItem(row, 3, cells.snr);
        trackerRows << cells;
    }
}

// Takes the data and shows it at once, without waiting for the deferred update.
void MainWindow::on_rcvObjs(QVector<int> id, QVector<float> r, QVector<float> v, QVector<float> snr, int size)
{
    takeObjects(id, r, v, snr, size);
    showTelemetry();
}

void MainWindow::on_rcvSels(int id, float r, float v, float snr)
{
    takeSelected(id, r, v, snr);
    showTelemetry();
}

void MainWindow::on_rcvNewMeas()
{
    takeNewMeas();
    showTelemetry();
}

void MainWindow::takeObjects(
    const QVector<int>& id, const QVector<float>& r, const QVector<float>& v, const QVector<float>& snr, int size)
{
    // A count the lists do not hold is cut to what they hold.
    const int n = qMax(0, std::min({ size, maxObjects, id.size(), r.size(), v.size(), snr.size() }));
    pendingObjectLists.append({ id.mid(0, n), r.mid(0, n), v.mid(0, n), snr.mid(0, n) });

    // Drawn with the next height report's redraw.
    const qint64 now = telemetryMs();
    // Object points share one telemetry time and appear at the next replot, which only
    // showSelected performs.
    for (int object = 0; object < n; ++object)
        plotter->AddPoint(kObjectGraph, double(now), r.at(object));
    telemetryUpdate.request();
}

void MainWindow::takeSelected(int id, float r, float v, float snr)
{
    // Unsigned, so that a clock set back before the run's start also begins a new run.
    const quint64 now = quint64(telemetryMs());
    // A new run starts on the first point after a connect, or once more than kPlotRunMs has
    // passed. With a start of 1000 and now 500, the unsigned difference wraps to a huge number, so
    // a clock set back also starts a new run.
    if (!plotStarted || now - plotStartMs > kPlotRunMs) {
        plotStarted = true;
        plotter->GraphsClear();
        plotStartMs = now;
    }
    plotter->AddPoint(kSelectedGraph, double(telemetryMs()), r);
    // Only the latest selected target is kept; earlier ones from the same pass are replaced.
    pendingSelected = Selected { id, r, v, snr };
    telemetryUpdate.request();
}

void MainWindow::takeNewMeas()
{
    // An empty object list, which is passed to ObjectRowTexts like any other when shown.
    pendingObjectLists.append(ObjectRowTexts::ObjectList());
    telemetryUpdate.request();
}

void MainWindow::showTelemetry()
{
    // Any new data tells staleReadings that the display is current again.
    if (!pendingObjectLists.isEmpty() || pendingSelected)
        staleReadings->fresh();
    if (!pendingObjectLists.isEmpty())
        showObjectLists();
    if (pendingSelected) {
        showSelected(*pendingSelected);
        pendingSelected.reset();
    }
}

void MainWindow::showObjectLists()
{
    QVector<ObjectRowTexts::Row> shown;
    // Starts from the texts the object rows show now, feeds each queued list through
    // ObjectRowTexts in arrival order, and writes the result once.
    for (int row = kFirstObjectRow; row < trackerRows.size(); ++row) {
        const TrackerRow& cells = trackerRows.at(row);
        shown.append({ cells.id->text(), cells.r->text(), cells.v->text(), cells.snr->text() });
    }
    ObjectRowTexts texts(shown);
    for (const ObjectRowTexts::ObjectList& list : qAsConst(pendingObjectLists))
        texts.follow(list);
    pendingObjectLists.clear();
    for (int row = kFirstObjectRow; row < trackerRows.size(); ++row)
        writeRow(trackerRows.at(row), texts.rows().at(row - kFirstObjectRow));
}

void MainWindow::showSelected(const Selected& selected)
{
    const TrackerRow& row = trackerRows.at(kSelectedRow);
    writeRow(row, ObjectRowTexts::targetRow(selected.id, selected.r, selected.v, selected.snr));
    for (QTableWidgetItem* cell : { row.id, row.r, row.v, row.snr })
        cell->setBackground(kSelectedBackground);
    // The only replot, so object points added since the last one are drawn here too.
    plotter->GraphsReplot();
    // Height with no decimals, so 123.6 shows as 124.
    ui->label_Distance->setText(tr("Высота: %1(см)").arg(double(selected.r), 0, 'f', 0));
}

void MainWindow::showPendingTelemetry()
{
    showTelemetry();
    // Also enters the packets that the viewer has queued.
    packsViewer->enterDeferredPackets();
}

// An unchanged text leaves its cell alone, and so costs no redraw.
void MainWindow::writeRow(const TrackerRow& row, const ObjectRowTexts::Row& texts)
{
    row.id->setText(texts.id);
    row.r->setText(texts.r);
    row.v->setText(texts.v);
    row.snr->setText(texts.snr);
}

void MainWindow::on_checkBox_dispObjs_clicked(bool checked)
{
    plotter->SetVisibleGraphOnly(kObjectGraph, checked);
}

void MainWindow::checkStateMeasEn()
{
    // These setters read the widget's value at click time and pass it to the client.
    serialTop->setStateMeasEn(ui->checkBox_MeasEn->isChecked());
}

void MainWindow::checkThresholdDistLow()
{
    serialTop->setThresholdDistLow(ui->SpinBox_MinDist->value());
}

void MainWindow::checkSensorId()
{
    serialTop->setSensorId(ui->spinBox_SensorID->value());
}

void MainWindow::on_pushButton_SelectFile_clicked()
{
    fileDialog->setNameFilter(tr("Файлы прошивки (*.bin *.ldr)"));
    const QString current = ui->lineEdit_FileName->text();
    // The dialog opens in the folder of the file named in the field, if that file exists.
    if (QFile::exists(current))
        fileDialog->setDirectory(QFileInfo(current).absolutePath());
    if (fileDialog->exec() == QDialog::Accepted && !fileDialog->selectedFiles().isEmpty()) {
        const QString file = fileDialog->selectedFiles().first();
        ui->lineEdit_FileName->setText(file);
        // Kept so that remember stores it for the next run.
        firmwareFolder = QFileInfo(file).absolutePath();
    }
}

void MainWindow::on_pushButton_StartFmwrUpdater_clicked()
{
    serialTop->firmwareUpdate(ui->lineEdit_FileName->text());
}

void MainWindow::on_pushButton_SetTxMode_clicked()
{
    serialTop->setTxMode(ui->comboBox_TxMode->currentIndex());
}

void MainWindow::on_pushButton_SetSensitivity_clicked()
{
    serialTop->setSensitivity(ui->spinBox_Sensitivity->value());
}

void MainWindow::setUpOperatorAids()
{
    connect(serialTop, &SerialTopTavik::connectedChanged, this, &MainWindow::followConnection);
    // A link error is kept only while a connect or disconnect answer is awaited; followConnection
    // uses it and then clears it.
    connect(serialTop, &SerialTopTavik::logError, this, [this](const QString& message) {
        if (!connectionRequests.isEmpty())
            linkError = message;
    });
    staleReadings = std::make_unique<StaleReadings>(ui->tableWidget_Tracker, ui->label_Distance, ui->widget_plot);

    // exitGuard follows the update's running state and stage, and closeEvent consults it.
    connect(serialTop, &SerialTopTavik::busyChanged, this, [this](bool busy) { exitGuard.setRunning(busy); });
    connect(
        serialTop, &SerialTopTavik::updateStageChanged, this, [this](UpdateStage stage) { exitGuard.setStage(stage); });
    connect(serialTop, &SerialTopTavik::updateFinished, this, &MainWindow::reportUpdateOutcome);
    revisionMark = std::make_unique<LabelMark>(ui->label_FirmwareRevision, tr(" (?)"),
        tr("ПО обновлено: версия могла измениться. Прочитайте её заново, когда датчик перезапустится"));
    // After the label has its new text (connection made in the constructor).
    connect(serialTop, &SerialTopTavik::rcv_FirmwareRevision, this, [this] { revisionMark->clear(); });

    auto* logTools = new LogPaneTools(ui->textEdit_log);
    connect(logTools, &LogPaneTools::saveFailed, this,
        [this](const QString& message) { AppendLog(message, true, kColorError); });
    WindowShortcuts::install(this, ui->pushButton_com_scan, ui->toolButton_connect);
    ButtonToolTips::apply(this);
    // Resets the tooltip on every toggle; followConnection blocks toggled, so it sets the tooltip
    // itself.
    connect(ui->toolButton_connect, &QToolButton::toggled, this,
        [this](bool checked) { ui->toolButton_connect->setToolTip(ButtonToolTips::connectButton(checked)); });
}

// The button shows the link as it is, without asking for anything: a lost or refused connection
// unchecks it, so that the next click connects.
void MainWindow::followConnection(bool connected)
{
    showPendingTelemetry();
    {
        // Blocked so that setting the state does not emit toggled and start another connect or
        // disconnect.
        const QSignalBlocker blocker(ui->toolButton_connect);
        ui->toolButton_connect->setChecked(connected);
    }
    ui->toolButton_connect->setToolTip(ButtonToolTips::connectButton(connected));
    if (!connectionRequests.isEmpty()) {
        const std::optional<QString> request = connectionRequests.dequeue();
        // Only a connect request that ended disconnected is explained; a disconnect answer just
        // uses up its entry.
        if (request && !connected) {
            const QString reason = ConnectFailureReason::explain(*request, linkError);
            if (!reason.isEmpty())
                AppendLog(reason, true, kColorError);
        }
        linkError.clear();
    }
    // When disconnected, staleReadings is told that the connection ended.
    if (!connected)
        staleReadings->connectionEnded();
}

void MainWindow::reportUpdateOutcome(const UpdateResult& result)
{
    const UpdateOutcomeText::Line line = UpdateOutcomeText::outcome(result);
    AppendLog(line.text, true, line.succeeded ? kColorOk : kColorError);
    // Not read at once: the sensor may still be starting its new firmware.
    if (result.succeeded())
        revisionMark->mark();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Whether an update was running is read before asking, so that an update the dialog lets the
    // window close on is aborted.
    const bool updating = exitGuard.isRunning();
    if (!exitGuard.confirmClose(this)) {
        event->ignore();
        return;
    }
    if (updating)
        serialTop->abortUpdate();
    QMainWindow::closeEvent(event);
}
