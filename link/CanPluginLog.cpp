/*
 * Installs a logging filter once per process that switches off every message level of the
 * "qt.canbus" categories.
 */
#include "CanPluginLog.h"

#include <QLoggingCategory>

namespace {
QLoggingCategory::CategoryFilter previousFilter = nullptr;

void quietPlugins(QLoggingCategory* category)
{
    // The earlier filter runs first, so it cannot turn the CAN plugins' levels back on afterwards.
    if (previousFilter)
        previousFilter(category);
    if (qstrncmp(category->categoryName(), "qt.canbus", 9) == 0) {
        category->setEnabled(QtDebugMsg, false);
        category->setEnabled(QtInfoMsg, false);
        category->setEnabled(QtWarningMsg, false);
        category->setEnabled(QtCriticalMsg, false);
    }
}
}

void CanPluginLog::quiet()
{
    static const bool installed = [] {
        previousFilter = QLoggingCategory::installFilter(quietPlugins);
        return true;
    }();
    Q_UNUSED(installed)
}
