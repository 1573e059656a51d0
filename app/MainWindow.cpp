#include "MainWindow.h"
#include "ui_MainWindow.h"

#include "SerialTopTavik.h"
#include "SimulatorRegistry.h"
#include "graph_plotter.h"

#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QScrollBar>
#include <QSerialPortInfo>
#include <QTextCursor>
#include <QThread>

namespace {
constexpr int kBaudRate = 57600;
// Long enough for the worker to leave any wait: quitting ends its nested event loops at once.
constexpr int kStopTimeoutMs = 5000;
}

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
    , ui(new Ui::MainWindow)
    , clock(&QDateTime::currentMSecsSinceEpoch)
{
    ui->setupUi(this);

    fileDialog = new QFileDialog(this);
    fileDialog->setFileMode(QFileDialog::ExistingFile);

    plotter = new graph_plotter;
    plotter->SetPlot(ui->widget_plot);

    colorInfo = QColor(255, 255, 255, 255);

    auto* workerThread = new QThread;
    serialTop = new SerialTopTavik;
    serialTop->moveToThread(workerThread);

    ui->comboBox_com_list->addItems(portNames());

    connect(workerThread, &QThread::started, serialTop, &SerialTopTavik::Init);
    connect(serialTop, &SerialTopTavik::appendLog, this, &MainWindow::AppendLog);

    workerThread->start(QThread::InheritPriority);

    connect(ui->pushButton_GetFmwrRevision, &QPushButton::clicked, serialTop, &SerialTopTavik::getFirmwareRevision);
    connect(serialTop, &SerialTopTavik::rcv_FirmwareRevision, ui->label_FirmwareRevision, &QLabel::setText);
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
    connect(
        ui->spinBox_SensorIDReq, qOverload<int>(&QSpinBox::valueChanged), serialTop, &SerialTopTavik::CheckSensorId);
    connect(ui->pushButton_GetTxMode, &QPushButton::clicked, serialTop, &SerialTopTavik::getTxMode);
    connect(ui->pushButton_GetSensitivity, &QPushButton::clicked, serialTop, &SerialTopTavik::getSensitivity);
    connect(serialTop, &SerialTopTavik::rcv_Sensitivity, ui->spinBox_Sensitivity, &QSpinBox::setValue);
    connect(serialTop, &SerialTopTavik::progressChanged, ui->progressBar_StausUpdater, &QProgressBar::setValue);
    connect(serialTop, &SerialTopTavik::busyChanged, this, &MainWindow::on_BusyChanged);
}

MainWindow::~MainWindow()
{
    stopClient();
    delete plotter;
    delete ui;
}

void MainWindow::setClock(Clock newClock)
{
    clock = std::move(newClock);
    plotter->setClock(clock);
}

// The worker thread is ended from inside, after what it is doing now: a running update is told to
// stop, every wait of the thread ends at once, and only when nothing of the client is left on its
// stack is the port closed, so that no request is written to a closed port.
void MainWindow::stopClient()
{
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

void MainWindow::AppendLog(QString s, bool NewLine, QColor color)
{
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
    log->verticalScrollBar()->setValue(log->verticalScrollBar()->maximum());
}

// The system's serial ports, then those of simulators running on this machine.
QStringList MainWindow::portNames()
{
    QStringList names;
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts())
        names << port.portName();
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
}

void MainWindow::on_toolButton_connect_toggled(bool checked)
{
    if (checked)
        serialTop->ConnectToPort(ui->comboBox_com_list->currentText(), kBaudRate);
    else
        serialTop->DisconnectFromPort();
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
    const qint64 seconds = elapsedMs / 1000 - 60 * minutes;
    AppendLog(tr("Обновление ПО завершено"), true, colorInfo);
    AppendLog(tr("Время выполнения %1 мин %2 сек").arg(minutes).arg(seconds), true, colorInfo);
}

void MainWindow::checkStateMeasEn()
{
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
    if (QFile::exists(current))
        fileDialog->setDirectory(QFileInfo(current).absolutePath());
    if (fileDialog->exec() == QDialog::Accepted && !fileDialog->selectedFiles().isEmpty())
        ui->lineEdit_FileName->setText(fileDialog->selectedFiles().first());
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
