/*
 * Tests SimAdapter's handling of text command lines in each of its three reply modes. A table of
 * cases is expanded into one row per mode. Each row feeds its input to handleLine one line at a
 * time through feedLines, joins the replies and counts outcomes flagged for the bus. A separate
 * test checks that an accepted frame's id, length and data are decoded, and that the open state
 * follows O and C.
 */
#include "SimAdapter.h"

#include <QtTest>

// Lets QTest data columns and QFETCH carry SimReplyMode values.
Q_DECLARE_METATYPE(SimReplyMode)

class tst_SimAdapter : public QObject {
    Q_OBJECT
private slots:
    void replies_data();
    void replies();
    void frameReachesBus();
};

namespace {
// Closes the channel, picks bit rate 8 and opens it: three commands, each answered with "\r" in
// both speaking modes.
const QByteArray kSetUp = "C\rS8\rO\r";
// Standard frame with id 210 and length 7, followed by 14 hex digits that give seven zero bytes.
const QByteArray kFrame = "t210702000000000000\r";

// Adds to the counter behind framesToBus without resetting it, so the caller must set it to zero
// first.
QByteArray feedLines(SimAdapter* adapter, const QByteArray& lines, int* framesToBus)
{
    QByteArray replies;
    int from = 0;
    while (from < lines.size()) {
        int end = from;
        // Stopping at size - 1 hands a trailing piece with no terminator to handleLine whole,
        // instead of running past the end.
        while (end < lines.size() - 1 && lines.at(end) != '\r' && lines.at(end) != '\a')
            ++end;
        const SimAdapter::Outcome outcome = adapter->handleLine(lines.mid(from, end + 1 - from));
        replies += outcome.reply;
        *framesToBus += outcome.toBus ? 1 : 0;
        from = end + 1;
    }
    return replies;
}
}

void tst_SimAdapter::replies_data()
{
    QTest::addColumn<SimReplyMode>("mode");
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QByteArray>("replies");
    QTest::addColumn<int>("framesToBus");

    // An accepted frame is answered with "z\r" in Lawicel mode but only "\r" in Cr mode, while
    // every rejected line gets "\a" in both.
    const struct {
        const char* name;
        QByteArray lines;
        QByteArray lawicel;
        QByteArray cr;
        int framesToBus;
    } cases[] = {
        { "set-up commands", kSetUp, "\r\r\r", "\r\r\r", 0 },
        { "every bit rate", "S0\rS1\rS2\rS3\rS4\rS5\rS6\rS7\rS8\r", QByteArray(9, '\r'), QByteArray(9, '\r'), 0 },
        { "frame while open", kSetUp + kFrame, "\r\r\rz\r", "\r\r\r\r", 1 },
        { "frame while closed", kFrame, "\a", "\a", 0 },
        { "frame after close", kSetUp + "C\r" + kFrame, "\r\r\r\r\a", "\r\r\r\r\a", 0 },
        { "frame of length 0", kSetUp + "t40D0\r", "\r\r\rz\r", "\r\r\r\r", 1 },
        { "frame of length 8", kSetUp + "t70B80102030405060708\r", "\r\r\rz\r", "\r\r\r\r", 1 },
        { "lower-case digits", kSetUp + "t2a01ff\r", "\r\r\rz\r", "\r\r\r\r", 1 },
        { "unknown command", "X\r", "\a", "\a", 0 },
        { "empty line", "\r", "\a", "\a", 0 },
        { "bit rate 9", "S9\r", "\a", "\a", 0 },
        { "command ended by BEL", "O\a", "\a", "\a", 0 },
        { "frame missing a digit", kSetUp + "t2102AAB\r", "\r\r\r\a", "\r\r\r\a", 0 },
        { "frame with a digit too many", kSetUp + "t2101AAB\r", "\r\r\r\a", "\r\r\r\a", 0 },
        { "frame with a non-hex digit", kSetUp + "t2G01AA\r", "\r\r\r\a", "\r\r\r\a", 0 },
        { "frame of length 9", kSetUp + "t210900000000000000000\r", "\r\r\r\a", "\r\r\r\a", 0 },
        { "extended frame", kSetUp + "T000002101AA\r", "\r\r\r\a", "\r\r\r\a", 0 },
        { "remote frame", kSetUp + "r2100\r", "\r\r\r\a", "\r\r\r\a", 0 },
    };
    for (const auto& c : cases) {
        QTest::addRow("lawicel: %s", c.name) << SimReplyMode::Lawicel << c.lines << c.lawicel << c.framesToBus;
        QTest::addRow("cr: %s", c.name) << SimReplyMode::Cr << c.lines << c.cr << c.framesToBus;
        // Silent mode must reply nothing, yet it still passes the same frames to the bus.
        QTest::addRow("silent: %s", c.name) << SimReplyMode::Silent << c.lines << QByteArray() << c.framesToBus;
    }
}

void tst_SimAdapter::replies()
{
    QFETCH(SimReplyMode, mode);
    QFETCH(QByteArray, lines);
    QFETCH(QByteArray, replies);
    QFETCH(int, framesToBus);

    SimAdapter adapter(mode);
    int toBus = 0;
    QCOMPARE(feedLines(&adapter, lines, &toBus), replies);
    QCOMPARE(toBus, framesToBus);
}

void tst_SimAdapter::frameReachesBus()
{
    SimAdapter adapter(SimReplyMode::Lawicel);
    adapter.handleLine("O\r");
    QVERIFY(adapter.channelOpen());
    // Decodes as id 0x25A, length 3 and data FF 01 10.
    const SimAdapter::Outcome outcome = adapter.handleLine("t25A3FF0110\r");
    QVERIFY(outcome.toBus);
    QCOMPARE(outcome.frame.id, 0x25A);
    QCOMPARE(outcome.frame.dlc, 3);
    QCOMPARE(outcome.frame.data, QByteArray::fromHex("FF0110"));
    adapter.handleLine("C\r");
    QVERIFY(!adapter.channelOpen());
}

QTEST_GUILESS_MAIN(tst_SimAdapter)
#include "tst_simadapter.moc"
