/*
 * Violations and notices go into lists capped at kKeptMessages. A violation is counted, kept in
 * its own list, and also queued as a prefixed notice.
 */
#include "SimReport.h"

void SimReport::violation(const QString& what)
{
    ++violationCount_;
    keep(&recentViolations_, what);
    keep(&notices_, QStringLiteral("protocol violation: ") + what);
}

void SimReport::notice(const QString& what)
{
    keep(&notices_, what);
}

QStringList SimReport::takeNotices()
{
    QStringList taken;
    // The swap hands over the pending notices and leaves the list empty in one step.
    taken.swap(notices_);
    return taken;
}

void SimReport::keep(QStringList* list, const QString& message)
{
    list->append(message);
    // The oldest message is dropped, so the 101st pushes out the first.
    if (list->size() > kKeptMessages)
        list->removeFirst();
}
