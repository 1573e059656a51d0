#pragma once

#include <QObject>
#include <QString>

class QCustomPlot;
class QFileDialog;
class QIODevice;
class QMenu;

// The plot's context menu: saves the plot as it is shown, as PNG or PDF, or the points of the graphs
// shown as CSV (graph, time in seconds of the run, value; one row per point).
class PlotExport : public QObject {
    Q_OBJECT
public:
    enum class Format { Png, Pdf, Csv };

    // Gives `plot` its context menu; lives as a child of `plot`.
    explicit PlotExport(QCustomPlot* plot);

    // Writes `path` at once; false with the reason in `error`.
    bool save(Format format, const QString& path, QString* error) const;

signals:
    void saved(const QString& path);
    void failed(const QString& path, const QString& reason);

private:
    void chooseFile(Format format);
    void saveChosen(const QString& path);
    static void writeCsv(const QCustomPlot* plot, QIODevice* device);

    QCustomPlot* plot_;
    QMenu* menu_;
    QFileDialog* dialog_ = nullptr;
    Format chosen_ = Format::Png;
};
