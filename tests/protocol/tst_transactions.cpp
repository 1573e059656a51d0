/*
 * Runs the serial client end to end against a simulator process through SimLink, which is started
 * with command-line options for each test. The tests check the real timing of resends, every
 * adapter reply mode and how junk on the line is handled. Each test first checks that the link
 * came up, showing the simulator's stderr otherwise. It then drives the client, waits for log
 * lines and compares the log, or the trace of frames the simulator recorded.
 */
#include "SimLink.h"

#include "QueuedSpy.h"
#include <QtTest>

namespace {
// Expected log texts, matched verbatim.
const QString kTxModeRead = QStringLiteral("Чтение режима излучения... ");
const QString kQueued = QStringLiteral("Запрос добавлен");
const QString kNoAnswer = QStringLiteral("{Нет ответа от устройства!}");

QString resend(int k)
{
    return QStringLiteral("Повторная отправка (%1 из 3)...").arg(k);
}

// Command codes of the configuration requests the tool sent, in order.
QList<int> configCodes(const QVector<SimTraceFrame>& frames)
{
    QList<int> codes;
    // Keeps the frames that SimTrace::ofKind selects for 0x200 and takes the first data byte of
    // each one; frame.data must not be empty.
    for (const SimTraceFrame& frame : SimTrace::ofKind(frames, 0x200))
        codes << quint8(frame.data.at(0));
    return codes;
}

QList<bool> states(const QueuedSpy& spy)
{
    QList<bool> out;
    for (const auto& args : spy)
        out << args.at(0).toBool();
    return out;
}
}

// Transactions end to end through a pseudo-terminal and orvel-sim, so that the real port path stays
// proven; the engine's rules one by one run in virtual time in tst_requestengine.
class tst_Transactions : public QObject {
    Q_OBJECT
private slots:
    void muteSensorIsGivenUp();
    void txByteLogCarriesTheMark();
    void worksWithEveryAdapterReplyMode_data();
    void worksWithEveryAdapterReplyMode();
    void garbageNeverMakesAWrongPacket();
};

void tst_Transactions::muteSensorIsGivenUp()
{
    SimLink link({ "--baud", "0", "--rate", "0", "--mute" });
    // Fails with the simulator's stderr if the link did not come up.
    QVERIFY2(link.isReady(), qPrintable(link.sim().stderrText()));
    QueuedSpy connected(link.client(), &SerialTopTavik::connectedChanged);
    link.client()->getTxMode();
    // Waits for the third resend so that the next request is issued while the last attempt is
    // pending.
    QVERIFY(link.log().waitForLine(resend(3)));
    link.client()->getSensitivity(); // queued behind the last attempt, then discarded
    QVERIFY(link.log().waitForLine("Отключение-Tavik...", 3000));
    QTRY_COMPARE(states(connected), (QList<bool> { false, false }));
    QCOMPARE(link.log().lines(),
        (QStringList { "Подключение-Tavik...OK", kTxModeRead, resend(1), kTxModeRead, resend(2), kTxModeRead,
            resend(3), kTxModeRead, kQueued, kNoAnswer, "Отключение-Tavik..." }));

    const auto requests = link.requests();
    QCOMPARE(configCodes(requests), (QList<int> { 0x05, 0x05, 0x05, 0x05 }));
    // Real scheduling jitters, so each gap between consecutive attempts is only required to lie
    // between 900 and 3000 ms rather than to equal 1000.
    for (int k = 1; k < requests.size(); ++k) {
        const qint64 gapMs = (requests[k].timeUs - requests[k - 1].timeUs) / 1000;
        QVERIFY2(gapMs >= 900 && gapMs < 3000, qPrintable(QString::number(gapMs)));
    }
}

void tst_Transactions::txByteLogCarriesTheMark()
{
    SimLink link({ "--baud", "0", "--rate", "0" });
    QVERIFY2(link.isReady(), qPrintable(link.sim().stderrText()));
    link.client()->SetLogTxByteEn(1);
    link.client()->getTxMode();
    const QString txLine = QStringLiteral("TxByte: 74 32 30 30 37 30 35 30 30 30 30 30 30 30 30 30 30 30 30 0D "
                                          "( t200705000000000000\r )[ОК]");
    QVERIFY(link.log().waitForLine(txLine));
    // mid(1) skips the connect line. The OK mark lands on the TX byte line because it is the last
    // log line when the answer arrives.
    QCOMPARE(link.log().lines().mid(1), (QStringList { kTxModeRead, txLine }));
}

void tst_Transactions::worksWithEveryAdapterReplyMode_data()
{
    QTest::addColumn<QString>("mode");
    // Each mode is passed to the simulator's --replies option; the client must finish the full
    // read in every one.
    QTest::newRow("lawicel") << "lawicel";
    QTest::newRow("bare CR") << "cr";
    QTest::newRow("silent") << "silent";
}

void tst_Transactions::worksWithEveryAdapterReplyMode()
{
    QFETCH(QString, mode);
    SimLink link({ "--baud", "0", "--rate", "0", "--replies", mode });
    QVERIFY2(link.isReady(), qPrintable(link.sim().stderrText()));
    QueuedSpy txMode(link.client(), &SerialTopTavik::rcv_TxMode);
    link.client()->getALlSettings();
    QVERIFY(link.log().waitForLine("Чтение уровня чувствительности... [ОК]"));
    // Six OK marks, one per read of getALlSettings, and exactly one tx mode decoded.
    QCOMPARE(link.log().lines().filter("[ОК]").size(), 6);
    QCOMPARE(txMode.count(), 1);
}

void tst_Transactions::garbageNeverMakesAWrongPacket()
{
    SimLink link({ "--baud", "0", "--rate", "100", "--garbage" });
    QVERIFY2(link.isReady(), qPrintable(link.sim().stderrText()));
    QStringList received;
    QObject::connect(link.client(), &SerialTopTavik::rcv_Pack, &link.log(),
        [&](int id, int dlc, QByteArray data, QString) {
            // Uses the same format as the sent list below, so the strings compare directly. This
            // side uses dlc where that side uses the data length, so the two must agree.
            received << QStringLiteral("%1#%2/%3").arg(id, 3, 16, QChar('0')).arg(QString::fromLatin1(data.toHex())).arg(dlc);
        });
    link.client()->getALlSettings();
    QVERIFY(link.log().waitForLine("Чтение уровня чувствительности... [ОК]", 10000));
    QTest::qWait(1000); // telemetry with junk between the lines
    const auto frames = SimTrace::fromTool(link.trace(), false);
    QTest::qWait(100); // the last lines in flight reach the client
    QStringList sent;
    for (const SimTraceFrame& frame : frames)
        sent << QStringLiteral("%1#%2/%3").arg(frame.id, 3, 16, QChar('0')).arg(QString::fromLatin1(frame.data.toHex())).arg(frame.data.size());
    QVERIFY2(received.size() > 50, qPrintable(QString::number(received.size())));
    // Every packet decoded is one the sensor sent, in order; none is made up from the junk.
    // Junk glued to the front of a line may cost that line, never corrupt it.
    int matched = 0;
    // An ordered subsequence check: each received packet must appear in sent at or after the
    // previous match. With sent A, B, C, receiving A then C passes, while C then A fails at the
    // second packet.
    for (const QString& packet : received) {
        while (matched < sent.size() && sent.at(matched) != packet)
            ++matched;
        QVERIFY2(matched < sent.size(), qPrintable("not sent by the sensor: " + packet));
        ++matched;
    }
}

QTEST_GUILESS_MAIN(tst_Transactions)
#include "tst_transactions.moc"
