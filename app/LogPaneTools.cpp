/*
 * Adds a save action and a clear action to a log edit's context menu, and makes Tab move focus out
 * of the edit. Saving asks for a file name and writes through saveTo. A failure is reported
 * through saveFailed for the window to log.
 */
#include "LogPaneTools.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QSaveFile>
#include <QTextEdit>

// Parented to the edit, so the tools are deleted along with it.
LogPaneTools::LogPaneTools(QTextEdit* log)
    : QObject(log)
    , log_(log)
    , save_(new QAction(tr("Сохранить журнал как…"), this))
    , clear_(new QAction(tr("Очистить журнал"), this))
{
    save_->setObjectName(QStringLiteral("actionSaveLog"));
    clear_->setObjectName(QStringLiteral("actionClearLog"));
    // A Tab typed into the log would replace a selection in it.
    log_->setTabChangesFocus(true);
    log_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(log_, &QWidget::customContextMenuRequested, this, &LogPaneTools::showContextMenu);
    connect(save_, &QAction::triggered, this, &LogPaneTools::askAndSave);
    connect(clear_, &QAction::triggered, log_, &QTextEdit::clear);
}

void LogPaneTools::showContextMenu(const QPoint& position)
{
    // The standard menu is a new object each time; WA_DeleteOnClose below frees it once it closes.
    QMenu* menu = log_->createStandardContextMenu(position);
    menu->addSeparator();
    menu->addAction(save_);
    menu->addAction(clear_);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The request gives viewport coordinates, so they are mapped from the viewport rather than
    // from the edit.
    menu->popup(log_->viewport()->mapToGlobal(position));
}

void LogPaneTools::askAndSave()
{
    QFileDialog dialog(log_->window(), tr("Сохранить журнал"));
    dialog.setObjectName(QStringLiteral("saveLogDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(tr("Текстовые файлы (*.txt)"));
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.setDirectory(QDir::homePath());
    // The suggested name carries the current date and time, so each save proposes a new file.
    dialog.selectFile(QStringLiteral("orvel-log-%1.txt")
                          .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"))));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().first();
    QString error;
    if (!saveTo(path, &error))
        emit saveFailed(tr("Журнал не сохранён в %1: %2").arg(path, error));
}

bool LogPaneTools::saveTo(const QString& path, QString* error) const
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an existing file unchanged.
    QSaveFile file(path);
    const QByteArray text = log_->toPlainText().toUtf8() + '\n';
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}
