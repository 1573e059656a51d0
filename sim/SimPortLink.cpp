/*
 * Keeps a user-named symbolic link to the port. create replaces an existing link or refuses. The
 * destructor removes the link only if it still points where create left it.
 */
#include "SimPortLink.h"

#include <QFile>
#include <QFileInfo>

SimPortLink::~SimPortLink()
{
    // path_ stays empty unless create succeeded, so a link that failed or never existed is not
    // touched.
    if (!path_.isEmpty() && QFileInfo(path_).symLinkTarget() == target_)
        QFile::remove(path_);
}

bool SimPortLink::create(const QString& path, const QString& target, QString* error)
{
    const QFileInfo existing(path);
    if (existing.isSymLink()) {
        QFile::remove(path);
    } else if (existing.exists()) {
        *error = QStringLiteral("cannot link %1: it exists and is no symbolic link").arg(path);
        return false;
    }
    if (!QFile::link(target, path)) {
        *error = QStringLiteral("cannot create the link %1").arg(path);
        return false;
    }
    path_ = path;
    // The target is stored as the file system reports it back, so the destructor compares like
    // with like.
    target_ = QFileInfo(path).symLinkTarget();
    return true;
}
