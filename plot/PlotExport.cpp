/*
 * Attaches a context menu to a QCustomPlot and saves the plot as PNG, PDF or CSV. Each menu action
 * calls chooseFile, which stores the format in chosen_ and opens one shared save dialog. The
 * dialog's fileSelected signal reaches saveChosen, which passes that format and the chosen path to
 * save and reports the outcome through saved or failed. save can also be called directly, without
 * the dialog.
 */
#include "PlotExport.h"

#include <QFileDialog>
#include <QMenu>
#include <QSaveFile>
#include <QTextStream>

#include <qcustomplot.h>

PlotExport::PlotExport(QCustomPlot* plot)
    : QObject(plot)
    , plot_(plot)
    , menu_(new QMenu(plot))
{
    menu_->setObjectName(QStringLiteral("menu_plotExport"));
    menu_->addAction(tr("Сохранить график как PNG..."), this, [this] { chooseFile(Format::Png); });
    menu_->addAction(tr("Сохранить график как PDF..."), this, [this] { chooseFile(Format::Pdf); });
    menu_->addAction(tr("Сохранить точки графиков в CSV..."), this, [this] { chooseFile(Format::Csv); });
    // Without the custom policy the plot would not emit customContextMenuRequested.
    plot->setContextMenuPolicy(Qt::CustomContextMenu);
    // The request gives a position in the plot's own coordinates; popup needs global ones.
    connect(plot, &QWidget::customContextMenuRequested, menu_,
        [this](const QPoint& position) { menu_->popup(plot_->mapToGlobal(position)); });
}

void PlotExport::chooseFile(Format format)
{
    // Made when first needed: a file dialog brings a whole tree of widgets and layouts of its own.
    if (!dialog_) {
        dialog_ = new QFileDialog(plot_);
        dialog_->setObjectName(QStringLiteral("fileDialog_plotExport"));
        dialog_->setAcceptMode(QFileDialog::AcceptSave);
        dialog_->setFileMode(QFileDialog::AnyFile);
        connect(dialog_, &QFileDialog::fileSelected, this, &PlotExport::saveChosen);
    }
    // saveChosen reads this later, when the dialog reports a file, so it has to be set before the
    // dialog opens.
    chosen_ = format;
    switch (format) {
    case Format::Png:
        dialog_->setNameFilter(tr("Изображение PNG (*.png)"));
        dialog_->setDefaultSuffix(QStringLiteral("png"));
        break;
    case Format::Pdf:
        dialog_->setNameFilter(tr("Документ PDF (*.pdf)"));
        dialog_->setDefaultSuffix(QStringLiteral("pdf"));
        break;
    case Format::Csv:
        dialog_->setNameFilter(tr("Таблица CSV (*.csv)"));
        dialog_->setDefaultSuffix(QStringLiteral("csv"));
        break;
    }
    // Not modal to the event loop: telemetry goes on arriving while the operator picks the file.
    dialog_->open();
}

void PlotExport::saveChosen(const QString& path)
{
    QString error;
    if (save(chosen_, path, &error))
        emit saved(path);
    else
        emit failed(path, error);
}

bool PlotExport::save(Format format, const QString& path, QString* error) const
{
    if (format == Format::Csv) {
        // Written whole or not at all: a failed export leaves no half a table behind.
        QSaveFile file(path);
        // If open or commit fails, the file is not replaced and errorString tells the reason.
        if (file.open(QIODevice::WriteOnly)) {
            writeCsv(plot_, &file);
            if (file.commit())
                return true;
        }
        *error = file.errorString();
        return false;
    }
    // QCustomPlot only says whether it wrote; a file that cannot be created says why.
    QFile probe(path);
    const bool existed = probe.exists();
    // Append keeps an existing file's contents intact: the probe only tests that the path can be
    // written.
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Append)) {
        *error = probe.errorString();
        return false;
    }
    // Closed before QCustomPlot opens the same path for itself.
    probe.close();
    const bool written = format == Format::Png ? plot_->savePng(path)
                                               : plot_->savePdf(path, 0, 0, QCP::epAllowCosmetic,
                                                   QStringLiteral("orvel-tool"), plot_->window()->windowTitle());
    if (!written) {
        // Only a file the probe created is removed; a file that existed before is left in place.
        if (!existed)
            probe.remove();
        *error = tr("не удалось записать файл");
    }
    return written;
}

void PlotExport::writeCsv(const QCustomPlot* plot, QIODevice* device)
{
    QTextStream out(device);
    out.setCodec("UTF-8");
    out << "graph,time_s,value\n";
    for (int i = 0; i < plot->graphCount(); ++i) {
        const QCPGraph* graph = plot->graph(i);
        // Hidden graphs are left out, matching what the plot shows.
        if (!graph->visible())
            continue;
        const QString name = graph->name();
        // Keys are printed with 3 decimals, which is millisecond resolution for keys in seconds;
        // values are printed with up to 10 significant digits.
        for (const QCPGraphData& point : *graph->data())
            out << name << ',' << QString::number(point.key, 'f', 3) << ',' << QString::number(point.value, 'g', 10)
                << '\n';
    }
}
