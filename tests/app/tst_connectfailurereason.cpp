// Why a port could not be opened: the verdict for each kind of port and user, and what it is told
// about a real pseudo-terminal whose group and mode the test sets.
#include "ConnectFailureReason.h"
#include "PtyPair.h"

#include <QtTest>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using Reason = ConnectFailureReason;

// These types travel in QTest data columns, which need them declared as meta-types.
Q_DECLARE_METATYPE(ConnectFailureReason::PortStatus)
Q_DECLARE_METATYPE(ConnectFailureReason::User)
Q_DECLARE_METATYPE(ConnectFailureReason::Kind)

namespace {

// The group id the table rows give to dialout. Only realPortForUserWithoutRights uses the system's
// real id.
constexpr uint kDialout = 20;
// A non-root user whose group list holds 1000 and 24 but not kDialout. Rows that need a member of
// the group build their own User.
const Reason::User operatorUser { 1000, QStringLiteral("ivan"), { 1000, 24 } };

// Status of an existing character device with the given mode, owner uid and group id. The group is
// always named dialout. The owner is named root for uid 0 and the operator's name for any other
// uid. members is the group's member list as the group database records it.
Reason::PortStatus device(uint mode, uint owner = 0, uint group = kDialout, QStringList members = {})
{
    return { true, true, mode, owner, group, QStringLiteral("dialout"), members,
        owner == 0 ? QStringLiteral("root") : QStringLiteral("ivan") };
}

} // namespace

class tst_ConnectFailureReason : public QObject {
    Q_OBJECT

private slots:
    void judge_data();
    void judge();
    void realPortForUserWithoutRights();
    void statusOfMissingAndPlainFiles();
    void canInterfaceTakesLinkMessage();
};

void tst_ConnectFailureReason::judge_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<Reason::PortStatus>("status");
    QTest::addColumn<Reason::User>("user");
    QTest::addColumn<Reason::Kind>("kind");
    QTest::addColumn<QStringList>("says");
    QTest::addColumn<QStringList>("doesNotSay");

    const QString join = QStringLiteral("sudo usermod -aG dialout $USER");
    const QString relogin = QStringLiteral("в систему заново");
    // A default-constructed PortStatus stands for a port that does not exist.
    const Reason::PortStatus missing {};

    QTest::newRow("no port chosen") << "" << missing << operatorUser << Reason::Kind::NoPortChosen
                                    << QStringList { "Порт не выбран" } << QStringList {};
    QTest::newRow("missing") << "/dev/ttyUSB3" << missing << operatorUser << Reason::Kind::Missing
                             << QStringList { "/dev/ttyUSB3 не найден" } << QStringList {};
    // A bare name is reported under /dev.
    QTest::newRow("a name without directory is under /dev")
        << "ttyUSB3" << missing << operatorUser << Reason::Kind::Missing << QStringList { "/dev/ttyUSB3" }
        << QStringList {};
    // The file exists but is not a character device, so the verdict is NotADevice rather than a
    // question of rights.
    QTest::newRow("a plain file") << "/tmp/x" << Reason::PortStatus { true, false, 0666, 0, 0, "root", {}, "root" }
                                  << operatorUser << Reason::Kind::NotADevice
                                  << QStringList { "/tmp/x не является последовательным портом" } << QStringList {};
    // Mode 0660 with the user outside the group: the text names the group and the user, and
    // advises joining dialout and logging in again.
    QTest::newRow("group may, user not in it")
        << "/dev/ttyUSB0" << device(0660) << operatorUser << Reason::Kind::NoPermission
        << QStringList { "/dev/ttyUSB0", "группе dialout", "ivan", join, relogin } << QStringList {};
    // The group database already lists the user, but the session's group list lacks kDialout. Only
    // logging in again helps, so the join command must not appear.
    QTest::newRow("joined the group after logging in")
        << "/dev/ttyUSB0" << device(0660, 0, kDialout, { "pi", "ivan" }) << operatorUser << Reason::Kind::NoPermission
        << QStringList { "ivan", "dialout", relogin } << QStringList { join };
    // Mode 000 grants nothing to the group either, so joining is not advised even though this user
    // is in dialout. The mode is quoted as three octal digits with owner and group names.
    QTest::newRow("mode 000") << "/dev/ttyUSB0" << device(0) << Reason::User { 1000, "ivan", { 1000, kDialout } }
                              << Reason::Kind::NoPermission
                              << QStringList { "права 000 (владелец root, группа dialout)", "ivan" }
                              << QStringList { join };
    // The owner's bits apply to the owner: joining the group would not help.
    QTest::newRow("owner without rights")
        << "/dev/ttyUSB0" << device(0060, 1000) << operatorUser << Reason::Kind::NoPermission
        << QStringList { "права 060" } << QStringList { join };
    // The user's group may read and write, so the expected verdict is Busy: the port is taken to
    // be in use elsewhere.
    QTest::newRow("group may, user in it")
        << "/dev/ttyUSB0" << device(0660) << Reason::User { 1000, "ivan", { 1000, kDialout } } << Reason::Kind::Busy
        << QStringList { "/dev/ttyUSB0 занят" } << QStringList {};
    QTest::newRow("anyone may") << "/dev/ttyUSB0" << device(0666) << operatorUser << Reason::Kind::Busy
                                << QStringList { "занят" } << QStringList {};
    // 0664 gives others read only. The row still expects NoPermission and the advice to join.
    QTest::newRow("read only for others") << "/dev/ttyUSB0" << device(0664) << operatorUser
                                          << Reason::Kind::NoPermission << QStringList { join } << QStringList {};
    // uid 0 is judged Busy even with mode 000.
    QTest::newRow("root whatever the mode") << "/dev/ttyUSB0" << device(0) << Reason::User { 0, "root", { 0 } }
                                            << Reason::Kind::Busy << QStringList { "занят" } << QStringList {};
}

void tst_ConnectFailureReason::judge()
{
    QFETCH(QString, port);
    QFETCH(Reason::PortStatus, status);
    QFETCH(Reason::User, user);
    QFETCH(Reason::Kind, kind);
    QFETCH(QStringList, says);
    QFETCH(QStringList, doesNotSay);
    // judge works from the values passed in. Every "says" fragment must appear in its text and no
    // "doesNotSay" fragment may.
    const Reason::Verdict verdict = Reason::judge(port, status, user);
    QCOMPARE(verdict.kind, kind);
    for (const QString& part : says)
        QVERIFY2(verdict.text.contains(part), qPrintable(verdict.text + " lacks " + part));
    for (const QString& part : doesNotSay)
        QVERIFY2(!verdict.text.contains(part), qPrintable(verdict.text + " has " + part));
}

// What the file system says of a pseudo-terminal given to the dialout group, for a user outside it.
void tst_ConnectFailureReason::realPortForUserWithoutRights()
{
    PtyPair pty;
    QVERIFY(pty.isValid());
    // Looked up by name because the group's id differs between systems.
    const group* dialout = ::getgrnam("dialout");
    if (!dialout)
        QSKIP("this system has no dialout group");
    const QByteArray path = QFile::encodeName(pty.portName());
    // uid_t(-1) leaves the owner unchanged and sets only the group. That needs privileges, so an
    // ordinary run skips.
    if (::chown(path.constData(), uid_t(-1), dialout->gr_gid) != 0)
        QSKIP("the test may not give its terminal to the dialout group (it needs to run as root)");
    // 0660: owner and group may read and write, others nothing.
    QCOMPARE(::chmod(path.constData(), 0660), 0);

    // statusOf reads the real file system. This checks the fields judge relies on against a real
    // terminal node.
    const Reason::PortStatus status = Reason::statusOf(pty.portName());
    QVERIFY(status.exists);
    QVERIFY(status.characterDevice);
    QCOMPARE(status.mode, 0660u);
    QCOMPARE(status.groupName, QStringLiteral("dialout"));

    // uid 65534 with only group 65534, so not a member of dialout.
    const Reason::User outsider { 65534, QStringLiteral("nobody"), { 65534 } };
    const Reason::Verdict verdict = Reason::judge(pty.portName(), status, outsider);
    QCOMPARE(verdict.kind, Reason::Kind::NoPermission);
    QVERIFY2(verdict.text.contains(pty.portName()), qPrintable(verdict.text));
    QVERIFY2(verdict.text.contains("sudo usermod -aG dialout $USER"), qPrintable(verdict.text));
}

void tst_ConnectFailureReason::statusOfMissingAndPlainFiles()
{
    // A path that does not exist gives exists false. A regular temporary file exists but is not a
    // character device.
    QVERIFY(!Reason::statusOf("/dev/orvel-no-such-port").exists);
    QTemporaryFile file;
    QVERIFY(file.open());
    const Reason::PortStatus plain = Reason::statusOf(file.fileName());
    QVERIFY(plain.exists);
    QVERIFY(!plain.characterDevice);
}

// A CAN interface has no device file: the link's own words are the reason.
void tst_ConnectFailureReason::canInterfaceTakesLinkMessage()
{
    // For a CAN interface name, explain gives the link's message after the prefix "Причина: ".
    QCOMPARE(Reason::explain("socketcan:can9", "cannot open the CAN interface socketcan:can9: No such device"),
        QStringLiteral("Причина: cannot open the CAN interface socketcan:can9: No such device"));
    // For a device path, explain gives its own verdict: this missing path yields the not-found
    // text, not the serial error passed in.
    QVERIFY(Reason::explain("/dev/orvel-no-such-port", "Serial port open error").contains("не найден"));
}

QTEST_MAIN(tst_ConnectFailureReason)
#include "tst_connectfailurereason.moc"
