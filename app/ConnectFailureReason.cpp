/*
 * Turns a failed connect into a reason the operator can act on. explain chooses by port kind: a
 * recording gets nothing, and a serial adapter on Unix is judged from statusOf and currentUser.
 * Anything else falls back to the link's own message. judge tests the cases in order: no name,
 * missing file, not a character device, no read and write permission, and last of all a busy port.
 */
#include "ConnectFailureReason.h"

#include "FrameLinkFactory.h"

#include <QFile>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The read and write bits of one permission triad (4 + 2); the execute bit is ignored.
constexpr uint kReadWrite = 6;

// Picks the one triad that applies: the owner's first, then the group's if any session group
// matches, then the others'. With mode 0660, group 20 and a user 1000 in group 20, the result is
// (0660 >> 3) & 7 = 6.
uint permissionClass(const ConnectFailureReason::PortStatus& port, const ConnectFailureReason::User& user)
{
    // The owner's bits apply to the owner even where the group's would allow more.
    if (user.id == port.ownerId)
        return (port.mode >> 6) & 7;
    if (user.groups.contains(port.groupId))
        return (port.mode >> 3) & 7;
    return port.mode & 7;
}

bool mayReadAndWrite(const ConnectFailureReason::PortStatus& port, const ConnectFailureReason::User& user)
{
    // User id 0 passes whatever the bits say.
    return user.id == 0 || (permissionClass(port, user) & kReadWrite) == kReadWrite;
}

} // namespace

ConnectFailureReason::Verdict ConnectFailureReason::judge(
    const QString& portName, const PortStatus& port, const User& user)
{
    if (portName.trimmed().isEmpty())
        return { Kind::NoPortChosen, tr("Порт не выбран: выберите его в списке «Порт» или впишите его имя") };
    const QString path = devicePath(portName);
    if (!port.exists)
        return { Kind::Missing,
            tr("Порт %1 не найден: проверьте, что адаптер подключён, и обновите список портов").arg(path) };
    if (!port.characterDevice)
        return { Kind::NotADevice, tr("%1 не является последовательным портом").arg(path) };
    if (!mayReadAndWrite(port, user)) {
        // The group's triad would grant access, and the user is not the owner whose own bits would
        // take precedence.
        const bool groupWouldDo = user.id != port.ownerId && ((port.mode >> 3) & kReadWrite) == kReadWrite;
        // The group database lists the user, yet the session's groups lack it, so the membership
        // was added after login.
        if (groupWouldDo && port.groupMembers.contains(user.name))
            return { Kind::NoPermission,
                tr("Нет доступа к порту %1: пользователь %2 включён в группу %3 после входа в систему. "
                   "Войдите в систему заново")
                    .arg(path, user.name, port.groupName) };
        if (groupWouldDo)
            return { Kind::NoPermission,
                tr("Нет доступа к порту %1: он открыт группе %2, а пользователя %3 в ней нет. "
                   "Добавьте его командой «sudo usermod -aG %2 $USER» и войдите в систему заново")
                    .arg(path, port.groupName, user.name) };
        // The bits are printed as three octal digits, so mode 060 shows as "060", not "60".
        return { Kind::NoPermission,
            tr("Нет доступа к порту %1: права %2 (владелец %3, группа %4) не дают пользователю %5 читать и писать")
                .arg(path, QString::number(port.mode & 0777, 8).rightJustified(3, QLatin1Char('0')), port.ownerName,
                    port.groupName, user.name) };
    }
    // The file exists, is a device, and may be read and written, so the one cause left is another
    // program holding it.
    return { Kind::Busy,
        tr("Порт %1 занят: его открыла другая программа. Закройте её и подключитесь снова").arg(path) };
}

QString ConnectFailureReason::devicePath(const QString& portName)
{
    // A name that contains a slash is taken as a path already, such as a by-id link.
    return portName.contains(QLatin1Char('/')) ? portName : QStringLiteral("/dev/") + portName;
}

ConnectFailureReason::PortStatus ConnectFailureReason::statusOf(const QString& path)
{
    PortStatus port;
#ifdef Q_OS_UNIX
    struct stat info { };
    // A failed stat leaves exists false, which judge reports as Missing.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return port;
    port.exists = true;
    port.characterDevice = S_ISCHR(info.st_mode);
    port.mode = info.st_mode & 07777;
    port.ownerId = info.st_uid;
    port.groupId = info.st_gid;
    // Owner and group fall back to their numeric ids when the databases have no entry for them.
    if (const passwd* owner = ::getpwuid(info.st_uid))
        port.ownerName = QString::fromLocal8Bit(owner->pw_name);
    else
        port.ownerName = QString::number(info.st_uid);
    if (const group* entry = ::getgrgid(info.st_gid)) {
        port.groupName = QString::fromLocal8Bit(entry->gr_name);
        for (char** member = entry->gr_mem; member && *member; ++member)
            port.groupMembers << QString::fromLocal8Bit(*member);
    } else {
        port.groupName = QString::number(info.st_gid);
    }
#else
    Q_UNUSED(path)
#endif
    return port;
}

ConnectFailureReason::User ConnectFailureReason::currentUser()
{
    User user;
#ifdef Q_OS_UNIX
    // Effective ids are used because they decide the access check; the effective group comes
    // first, then the supplementary ones.
    user.id = ::geteuid();
    if (const passwd* entry = ::getpwuid(user.id))
        user.name = QString::fromLocal8Bit(entry->pw_name);
    else
        user.name = QString::number(user.id);
    user.groups << ::getegid();
    // With a size of zero, getgroups only returns the count; if the second call fails it returns
    // -1 and no further group is added.
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
        QVector<gid_t> groups(count);
        const int got = ::getgroups(count, groups.data());
        for (int i = 0; i < got; ++i)
            user.groups << groups.at(i);
    }
#endif
    return user;
}

QString ConnectFailureReason::explain(const QString& portName, const QString& linkMessage)
{
    // The client itself says why a recording cannot play, on the line before.
    if (FrameLinkFactory::kindOf(portName) == FrameLink::Kind::Replay)
        return QString();
#ifdef Q_OS_UNIX
    if (FrameLinkFactory::kindOf(portName) == FrameLink::Kind::SerialAdapter) {
        const Verdict verdict = judge(portName, statusOf(devicePath(portName)), currentUser());
        if (!verdict.text.isEmpty())
            return verdict.text;
    }
#endif
    return linkMessage.isEmpty() ? QString() : tr("Причина: %1").arg(linkMessage);
}
