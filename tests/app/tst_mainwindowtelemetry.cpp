// The telemetry display of the main window: the table, the height label, the plot runs and the
// objects' switch, each through the window's own slots with a test clock; then the whole road from
// the simulator through a pseudo-terminal, the protocol client and the window, packet viewer included.
#include "MainWindow.h"
#include "SerialTopTavik.h"
#include "SimProcess.h"
#include "SimTrace.h"
#include "VirtualCanBus.h"
#include "WindowWidgets.h"
#include "packs_viewer.h"

#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>

#include <qcustomplot.h>

#include <algorithm>

namespace {

// One tracked object as the window's slots take it: identifier, range r, speed v and
// signal-to-noise snr, the four columns of the tracker table in that order.
struct TrackedObject {
    int id;
    float r;
    float v;
    float snr;
};

// One report to the window: an object list (with the count it comes with), a measurement without
// objects, a selected target, or the operator's connect request.
struct Report {
    // Only Objects reports use the list and its count. atMs is an offset from startMs on the test
    // clock and only matters to plotRuns. NewMeas stands for an empty measurement in
    // objectRowsFollowLists and does nothing in plotRuns.
    enum Kind { Objects, NewMeas, Selected, Connect } kind;
    QVector<TrackedObject> objects;
    int size = 0;
    qint64 atMs = 0;
};

// A negative size means the count is the list's own length. An explicit size lets a test send a
// count that differs from the values delivered, e.g. objects({ o7, o9 }, 5) sends two objects with
// a count of 5.
Report objects(const QVector<TrackedObject>& list, int size = -1)
{
    return { Report::Objects, list, size < 0 ? int(list.size()) : size };
}
// A measurement without objects; it carries no list, no count and no time.
const Report newMeas { Report::NewMeas, {}, 0, 0 };
Report selectedAt(qint64 atMs)
{
    return { Report::Selected, {}, 0, atMs };
}
// One object, identifier 1 at range 250. Its values do not matter to plotRuns, only its key on the
// time axis does.
Report objectsAt(qint64 atMs)
{
    return { Report::Objects, { { 1, 250.0f, 0.0f, 10.0f } }, 1, atMs };
}
Report connectAt(qint64 atMs)
{
    return { Report::Connect, {}, 0, atMs };
}

// Object i of a list: distinct values in each column, so that a row shows whose values it holds.
TrackedObject object(int id, float r)
{
    // Speed and snr are derived from the range so every column differs. For example, object(7,
    // 700) gives v = -7 and snr = 70, which shows as "7|700.00|-7.0|70.0".
    return { id, r, -r / 100.0f, r / 10.0f };
}

QString rowText(const TrackedObject& o)
{
    // The expected text of one table row: r with 2 decimals, v and snr with 1, and cells joined by
    // '|' as rowTexts joins them. { 3, 1234.567, -0.26, 17.04 } gives "3|1234.57|-0.3|17.0".
    return QStringLiteral("%1|%2|%3|%4")
        .arg(o.id)
        .arg(QString::number(o.r, 'f', 2), QString::number(o.v, 'f', 1), QString::number(o.snr, 'f', 1));
}

QString valuesOnly(const TrackedObject& o)
{
    // The row with its identifier cell left empty but the separator kept. object(0, 500) gives
    // "|500.00|-5.0|50.0"; this is how a row for identifier 0 is expected to look.
    return rowText(o).section('|', 1).prepend('|');
}

// Four empty cells joined by '|'.
const QString blankRow = QStringLiteral("|||");

// The 16 object rows: the given ones first, blank after.
QStringList objectRows(const QStringList& shown)
{
    // Pads only up to 16 entries; a list that already holds 16 or more comes back unchanged.
    QStringList rows = shown;
    while (rows.size() < 16)
        rows << blankRow;
    return rows;
}

// Reads rows first to last, both included. Every cell must hold an item, because the text is read
// without a null check; trackerTable checks that all 18×4 items exist.
QStringList rowTexts(QTableWidget* table, int first, int last)
{
    QStringList rows;
    for (int row = first; row <= last; ++row) {
        QStringList cells;
        for (int column = 0; column < table->columnCount(); ++column)
            cells << table->item(row, column)->text();
        rows << cells.join('|');
    }
    return rows;
}

// Keys in the order the graph's data container holds them. plotRuns compares these with
// run-relative seconds.
QVector<double> keysOf(QCPGraph* graph)
{
    QVector<double> keys;
    for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it)
        keys << it->key;
    return keys;
}

// Values in the same container order as keysOf, compared with the ranges a test expects plotted.
QVector<double> valuesOf(QCPGraph* graph)
{
    QVector<double> values;
    for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it)
        values << it->value;
    return values;
}

// The 18-row tracker: row 0 holds the selected target, row 1 stays blank and rows 2 to 17 hold the
// objects.
QTableWidget* tracker(MainWindow& window)
{
    return widget<QTableWidget>(window, "tableWidget_Tracker");
}

// Graph 0 carries the selected target's heights and graph 1 carries the objects' ranges.
QCPGraph* graph(MainWindow& window, int index)
{
    return widget<QCustomPlot>(window, "widget_plot")->graph(index);
}

// Splits the objects into the four parallel vectors the window's slot takes and calls it by name
// through the meta-object system. The count goes separately, so it may disagree with the vectors'
// length. A failed invoke is recorded by QVERIFY, which returns from this helper only.
void sendObjects(MainWindow& window, const QVector<TrackedObject>& list, int size)
{
    QVector<int> ids;
    QVector<float> r, v, snr;
    for (const TrackedObject& o : list) {
        ids << o.id;
        r << o.r;
        v << o.v;
        snr << o.snr;
    }
    QVERIFY(QMetaObject::invokeMethod(&window, "on_rcvObjs", Q_ARG(QVector<int>, ids), Q_ARG(QVector<float>, r),
        Q_ARG(QVector<float>, v), Q_ARG(QVector<float>, snr), Q_ARG(int, size)));
}

// Calls the window's selected-target slot by name, the same way sendObjects does.
void sendSelected(MainWindow& window, const TrackedObject& o)
{
    QVERIFY(QMetaObject::invokeMethod(
        &window, "on_rcvSels", Q_ARG(int, o.id), Q_ARG(float, o.r), Q_ARG(float, o.v), Q_ARG(float, o.snr)));
}

// --- the simulator's frames, decoded independently of the client ---

QString packetName(int id)
{
    // The mask drops bits 4 to 7 of the identifier, so identifiers that differ only there share a
    // name. For example, 0x4A0 & 0x70F = 0x400 gives "Radar Back". An identifier that matches no
    // case gets an empty comment.
    switch (id & 0x70F) {
    case 0x400:
        return QStringLiteral("Radar Back");
    case 0x200:
        return QStringLiteral("Radar Configuration");
    case 0x70B:
        return QStringLiteral("Target Status");
    case 0x70C:
        return QStringLiteral("Target Info");
    case 0x70D:
        return QStringLiteral("Orvel Info");
    }
    return QString();
}

// Byte 0 is the identifier, byte 1 the snr and bytes 2–3 the range, high byte first. Speed is an
// 11-bit code built from the low 3 bits of byte 5 and all of byte 6, taken as negative above 1024
// and scaled by 0.05. Code 1024 gives 51.2, and code 1025 gives (1025 - 2048) × 0.05 = -51.15.
TrackedObject decodeTarget(const QByteArray& data)
{
    const auto byte = [&data](int i) { return int(quint8(data.at(i))); };
    const int code = (byte(5) & 7) * 256 + byte(6);
    const double speed = (code > 1024 ? code - 2048 : code) * 0.05;
    return { byte(0), float(byte(2) * 256 + byte(3)), float(speed), float(byte(1)) };
}

// Each byte becomes two upper-case hex digits followed by a space, so the text ends in a space.
// Bytes 0x01 and 0xAB give "01 AB ".
QString dataText(const QByteArray& data)
{
    QString text;
    for (char byte : data)
        text += QStringLiteral("%1 ").arg(quint8(byte), 2, 16, QLatin1Char('0')).toUpper();
    return text;
}

// A packet table as the viewer should show it after `frames`: kinds in order of first appearance.
QStringList packetTable(const QVector<SimTraceFrame>& frames)
{
    // A kind is the identifier as three upper-case hex digits plus the data length, so one
    // identifier sent with two lengths takes two rows. For example, id 0x70d with 8 bytes is
    // "70D|8". Each kind keeps the data of its last frame and a count of its frames.
    QStringList kinds;
    QMap<QString, QString> lastData;
    QMap<QString, int> counts;
    for (const SimTraceFrame& frame : frames) {
        const QString kind
            = QStringLiteral("%1|%2").arg(frame.id, 3, 16, QLatin1Char('0')).toUpper().arg(frame.data.size());
        if (!kinds.contains(kind))
            kinds << kind;
        lastData[kind] = dataText(frame.data);
        ++counts[kind];
    }
    // The header row comes first. Padding fills up to 16 rows with five empty cells each; more
    // than 15 kinds would leave no padding.
    QStringList rows { QStringLiteral("ID|DLC|Data|Count|Comment") };
    for (const QString& kind : kinds)
        rows << QStringLiteral("%1|%2|%3|%4")
                    .arg(kind, lastData[kind])
                    .arg(counts[kind])
                    .arg(packetName(kind.section('|', 0, 0).toInt(nullptr, 16)));
    while (rows.size() < 16)
        rows << QStringLiteral("||||");
    return rows;
}

// Includes the header in row 0. Each cell is dereferenced, so every row the table has must hold
// items.
QStringList packetTableText(QTableWidget* table)
{
    QStringList rows;
    for (int row = 0; row < table->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < table->columnCount(); ++column)
            cells << table->item(row, column)->text();
        rows << cells.join('|');
    }
    return rows;
}

// --- a busy bus: many measurement cycles, reported as the client reports them ---

struct Packet {
    // A frame as the viewer's slots and the client's packet signals take it: identifier, data
    // bytes and comment text. The length is taken from the data.
    int id;
    QByteArray data;
    QString comment;
};

// One measurement cycle: its frames, its object list (none: a measurement without objects), its
// height, and now and then a request of the tool; `atMs` on the window's clock.
struct Cycle {
    // selected is zero-initialised, and received and sent start empty, so a Cycle that gets no
    // values still describes an empty cycle.
    qint64 atMs = 0;
    QVector<TrackedObject> objects;
    TrackedObject selected {};
    QVector<Packet> received;
    QVector<Packet> sent;
};

// Lays out a target as decodeTarget reads it, with the range high byte first. A range of 4321 =
// 0x10E1 gives bytes 2 and 3 of 0x10 and 0xE1. Bytes 4 to 7 stay zero, and the snr is truncated to
// a byte.
QByteArray targetData(const TrackedObject& o)
{
    const int range = int(o.r);
    QByteArray data(8, '\0');
    data[0] = char(o.id);
    data[1] = char(o.snr);
    data[2] = char(range >> 8);
    data[3] = char(range & 0xFF);
    return data;
}

// Objects come and go, identifiers repeat within a list and across lists (0 among them), one list
// holds more than 16, some measurements have none, and a new plot run begins amid the cycles.
QVector<Cycle> busyBusCycles()
{
    // A fixed seed gives the same 40 cycles each time, so both windows in
    // busyBusShowsAsCycleByCycle get identical data.
    QRandomGenerator random(15);
    QVector<Cycle> cycles;
    qint64 atMs = 0;
    for (int k = 0; k < 40; ++k) {
        Cycle cycle;
        // Cycles are 1 ms apart except at k = 25. After k = 24 the time is 25 ms, so k = 25 lands
        // at 601025 ms, 601024 ms after the first height report at 1 ms. That is more than 600 s,
        // so a new plot run begins there.
        atMs += k == 25 ? 601000 : 1;
        cycle.atMs = atMs;
        // Cycles 3, 13, 23 and 33 have no objects and cycle 7 has 20, more than the 16 rows. The
        // others have 1 to 8 objects, since the upper bound is exclusive. Identifiers 0 to 11 make
        // repeats and 0 certain.
        const int count = k % 10 == 3 ? 0 : k == 7 ? 20 : int(random.bounded(1, 9));
        for (int i = 0; i < count; ++i)
            cycle.objects << object(int(random.bounded(12)), float(random.bounded(100, 5000)));
        // The selected target cycles through identifiers 0, 1 and 2, with a range of 1000 + 3k.
        cycle.selected = object(k % 3, 1000.0f + 3 * k);
        // The Target Status frame carries the object count, then one Target Info frame follows per
        // object and an Orvel Info frame for the selected target.
        cycle.received << Packet { 0x70B, QByteArray(1, char(count)), QStringLiteral("Target Status") };
        for (const TrackedObject& o : cycle.objects)
            cycle.received << Packet { 0x70C, targetData(o), QStringLiteral("Target Info") };
        cycle.received << Packet { 0x70D, targetData(cycle.selected), QStringLiteral("Orvel Info") };
        // The tool sends a configuration frame in cycles 4, 13, 22 and 31.
        if (k % 9 == 4)
            cycle.sent << Packet { 0x200, QByteArray(7, char(k)), QStringLiteral("Radar Configuration") };
        cycles << cycle;
    }
    return cycles;
}

// Takes one float field of each object through a pointer to member, e.g. &TrackedObject::r.
QVector<float> column(const QVector<TrackedObject>& objects, float TrackedObject::*member)
{
    QVector<float> values;
    for (const TrackedObject& o : objects)
        values << o.*member;
    return values;
}

// Straight into the window's and the viewer's slots, each shown as it comes.
void callSlots(MainWindow& window, const Cycle& cycle)
{
    // Feeds one cycle in a fixed order: received frames, then the object list or an empty
    // measurement, then the selected target, then sent frames. emitFromClient uses the same order,
    // so both windows see one sequence.
    auto* viewer = window.findChild<packs_viewer*>();
    for (const Packet& packet : cycle.received)
        viewer->on_checkPacksRx(packet.id, packet.data.size(), packet.data, packet.comment);
    if (cycle.objects.isEmpty())
        QVERIFY(QMetaObject::invokeMethod(&window, "on_rcvNewMeas"));
    else
        sendObjects(window, cycle.objects, cycle.objects.size());
    sendSelected(window, cycle.selected);
    for (const Packet& packet : cycle.sent)
        viewer->on_checkPacksTx(packet.id, packet.data.size(), packet.data, packet.comment);
}

// As the protocol client delivers them: its signals, through the connections the window made.
void emitFromClient(MainWindow& window, const Cycle& cycle)
{
    // Emits the client's own signals from outside, so the cycle reaches the window only through
    // the connections the window set up with its client.
    SerialTopTavik* client = window.client();
    for (const Packet& packet : cycle.received)
        emit client->rcv_Pack(packet.id, packet.data.size(), packet.data, packet.comment);
    if (cycle.objects.isEmpty()) {
        emit client->rcvNewMeas();
    } else {
        QVector<int> ids;
        for (const TrackedObject& o : cycle.objects)
            ids << o.id;
        emit client->rcvObjs(ids, column(cycle.objects, &TrackedObject::r), column(cycle.objects, &TrackedObject::v),
            column(cycle.objects, &TrackedObject::snr), cycle.objects.size());
    }
    emit client->rcvSels(cycle.selected.id, cycle.selected.r, cycle.selected.v, cycle.selected.snr);
    for (const Packet& packet : cycle.sent)
        emit client->trm_Pack(packet.id, packet.data.size(), packet.data, packet.comment);
}

QString heightLabel(const TrackedObject& selected)
{
    // The range is shown with no decimals and rounded, so 1234.567 shows as 1235.
    return QStringLiteral("Высота: %1(см)").arg(QString::number(selected.r, 'f', 0));
}

QStringList keysAndValues(QCPGraph* graph)
{
    QStringList points;
    for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it)
        points << QStringLiteral("%1:%2").arg(it->key).arg(it->value);
    return points;
}

// Everything the operator sees of the telemetry.
QStringList shownTelemetry(MainWindow& window)
{
    // Covers the 18 tracker rows, the four background colours of the selected row, the height
    // label, both graphs' points split by a "--" marker, the time axis range and both packet
    // tables of the viewer.
    QTableWidget* table = tracker(window);
    QStringList shown = rowTexts(table, 0, 17);
    for (int column = 0; column < 4; ++column)
        shown << table->item(0, column)->background().color().name();
    shown << widget<QLabel>(window, "label_Distance")->text();
    shown << keysAndValues(graph(window, 0)) << QStringLiteral("--") << keysAndValues(graph(window, 1));
    const QCPRange time = graph(window, 0)->keyAxis()->range();
    shown << QStringLiteral("time axis %1 to %2").arg(time.lower).arg(time.upper);
    auto* viewer = window.findChild<packs_viewer*>();
    shown << packetTableText(viewer->findChild<QTableWidget*>("tableWidget_PacksRx"));
    shown << packetTableText(viewer->findChild<QTableWidget*>("tableWidget_PacksTx"));
    return shown;
}

// Packets counted in a table of the viewer.
int packetsShown(MainWindow& window, const char* tableName)
{
    // Sums the Count column from row 1 on, skipping the header. Padding rows have empty text,
    // which toInt turns into 0.
    QTableWidget* table = window.findChild<packs_viewer*>()->findChild<QTableWidget*>(QLatin1String(tableName));
    int count = 0;
    for (int row = 1; row < table->rowCount(); ++row)
        count += table->item(row, 3)->text().toInt();
    return count;
}

} // namespace

// Registers the types so QTest::addColumn and QFETCH can carry report lists and objects as test
// data.
Q_DECLARE_METATYPE(QList<Report>)
Q_DECLARE_METATYPE(TrackedObject)

class tst_MainWindowTelemetry : public QObject {
    Q_OBJECT

private:
    // A fixed local time as the start of the test clock. nowMs is what the clock returns, and
    // tests set it to startMs plus an offset before each report.
    const qint64 startMs = QDateTime(QDate(2024, 5, 17), QTime(14, 3, 7, 45)).toMSecsSinceEpoch();
    qint64 nowMs = startMs;

    // The window then takes its time from nowMs, so a test controls every time stamp.
    void useTestClock(MainWindow& window)
    {
        window.setClock([this] { return nowMs; });
    }

private slots:
    // Runs before each test function, so one test's advances of the clock do not carry into the
    // next.
    void init() { nowMs = startMs; }
    void trackerTable();
    void objectRowsFollowLists_data();
    void objectRowsFollowLists();
    void selectedTarget_data();
    void selectedTarget();
    void plotRuns_data();
    void plotRuns();
    void objectsSwitch();
    void listPackButtonShowsAndClears();
    void busyBusShowsAsCycleByCycle_data();
    void busyBusShowsAsCycleByCycle();
    void simulatorTelemetryEndToEnd_data();
    void simulatorTelemetryEndToEnd();
};

void tst_MainWindowTelemetry::trackerTable()
{
    MainWindow window;
    QTableWidget* table = tracker(window);
    QCOMPARE(table->columnCount(), 4);
    // 18 rows: the selected target, a blank row and 16 object rows.
    QCOMPARE(table->rowCount(), 18);
    QStringList headings;
    for (int column = 0; column < 4; ++column)
        headings << table->horizontalHeaderItem(column)->text();
    QCOMPARE(headings, (QStringList { "id", "r", "v", "snr" }));
    QCOMPARE(table->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
    QCOMPARE(table->verticalHeader()->sectionResizeMode(0), QHeaderView::Stretch);

    // Keeps the item pointers so the check further on can show the reports changed the cells'
    // texts in place.
    QList<QTableWidgetItem*> cells;
    for (int row = 0; row < 18; ++row)
        for (int column = 0; column < 4; ++column) {
            QVERIFY(table->item(row, column));
            QCOMPARE(table->item(row, column)->text(), QString());
            cells << table->item(row, column);
        }

    // Reports change the cells' data; the cells themselves stay.
    QVector<TrackedObject> many;
    // Twenty objects, more than the 16 object rows, so rows past the last one are never created
    // either.
    for (int id = 1; id <= 20; ++id)
        many << object(id, 100.0f * id);
    sendObjects(window, many, many.size());
    sendSelected(window, object(3, 1234.5f));
    QMetaObject::invokeMethod(&window, "on_rcvNewMeas");
    QList<QTableWidgetItem*> after;
    for (int row = 0; row < 18; ++row)
        for (int column = 0; column < 4; ++column)
            after << table->item(row, column);
    // Compares pointers, not texts: the table must still hold the very same items.
    QCOMPARE(after, cells);
}

void tst_MainWindowTelemetry::objectRowsFollowLists_data()
{
    QTest::addColumn<QList<Report>>("reports");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QVector<double>>("plotted");

    const TrackedObject o7 = object(7, 700.0f), o9 = object(9, 900.0f), o12 = object(12, 1200.0f);
    const TrackedObject o9later = object(9, 950.0f);

    QTest::newRow("a list fills the object rows in its order")
        << QList<Report> { objects({ o7, o9 }) } << objectRows({ rowText(o7), rowText(o9) })
        << QVector<double> { 700, 900 };
    // After the first list, 7 is in row 2 and 9 in row 3. The second list updates 9 in row 3 and
    // puts 12 into row 2, which 7 freed. Every delivered object is plotted, in the order received.
    QTest::newRow("9 keeps its row, 12 takes the row of 7")
        << QList<Report> { objects({ o7, o9 }), objects({ o9later, o12 }) }
        << objectRows({ rowText(o12), rowText(o9later) }) << QVector<double> { 700, 900, 950, 1200 };
    // 7, 9 and 12 fill rows 2 to 4. The second list keeps 12 in row 4 and blanks rows 2 and 3.
    QTest::newRow("rows left over are blanked")
        << QList<Report> { objects({ o7, o9, o12 }), objects({ o12 }) }
        << objectRows({ blankRow, blankRow, rowText(o12) }) << QVector<double> { 700, 900, 1200, 1200 };
    // The list arrives through the object slot with a count of 0 and adds nothing to the plot.
    QTest::newRow("an empty list blanks every object row")
        << QList<Report> { objects({ o7, o9 }), objects({}) } << objectRows({}) << QVector<double> { 700, 900 };
    QTest::newRow("a measurement without objects blanks every object row")
        << QList<Report> { objects({ o7, o9 }), newMeas } << objectRows({}) << QVector<double> { 700, 900 };

    QVector<TrackedObject> twenty;
    QStringList sixteenRows;
    QVector<double> sixteenRanges;
    for (int id = 1; id <= 20; ++id) {
        twenty << object(id, 10.0f * id);
        if (id <= 16) {
            sixteenRows << rowText(twenty.last());
            // Ranges 10 to 160: only identifiers 1 to 16 reach the rows and the plot.
            sixteenRanges << 10.0 * id;
        }
    }
    QTest::newRow("of 20 objects only the first 16 are shown and plotted")
        << QList<Report> { objects(twenty) } << sixteenRows << sixteenRanges;
    QTest::newRow("a count beyond the values delivered takes what there is")
        << QList<Report> { objects({ o7, o9 }, 5) } << objectRows({ rowText(o7), rowText(o9) })
        << QVector<double> { 700, 900 };
    QTest::newRow("a count below the values delivered takes that many")
        << QList<Report> { objects({ o7, o9, o12 }, 2) } << objectRows({ rowText(o7), rowText(o9) })
        << QVector<double> { 700, 900 };

    const TrackedObject o0 = object(0, 500.0f);
    // 7 goes into row 2, and the empty measurement blanks every row. Identifier 0 then takes row 2
    // with its id cell empty, and 12 takes row 3.
    QTest::newRow("identifier 0 after a clear takes the first blank row, its id cell stays empty")
        << QList<Report> { objects({ o7 }), newMeas, objects({ o0, o12 }) }
        << objectRows({ valuesOnly(o0), rowText(o12) }) << QVector<double> { 700, 500, 1200 };
    QTest::newRow("identifier 0 on an empty table writes its values into row 2")
        << QList<Report> { objects({ o0 }) } << objectRows({ valuesOnly(o0) }) << QVector<double> { 500 };

    const TrackedObject first4 = object(4, 400.0f), second4 = object(4, 440.0f);
    // 7 is in row 2 and 4 in row 3. The second list writes both entries for 4 into row 3, where
    // the later one remains, and blanks row 2 because 7 is gone. All four objects of the second
    // list still reach the plot.
    QTest::newRow("one shown identifier twice: both into its row, the later remains")
        << QList<Report> { objects({ o7, first4 }), objects({ first4, second4 }) }
        << objectRows({ blankRow, rowText(second4) }) << QVector<double> { 700, 400, 400, 440 };
    QTest::newRow("one new identifier twice: a row each")
        << QList<Report> { objects({ first4, second4 }) } << objectRows({ rowText(first4), rowText(second4) })
        << QVector<double> { 400, 440 };

    // Checks the rounding of each column against one row whose values need it.
    const TrackedObject formatted { 3, 1234.567f, -0.26f, 17.04f };
    QTest::newRow("r with 2 decimals, v and snr with 1")
        << QList<Report> { objects({ formatted }) } << objectRows({ "3|1234.57|-0.3|17.0" })
        << QVector<double> { double(1234.567f) };
}

// Reports other than object lists count as empty measurements here. With no selected-target
// report, rows 0 and 1 stay blank and the height graph stays empty.
void tst_MainWindowTelemetry::objectRowsFollowLists()
{
    QFETCH(QList<Report>, reports);
    QFETCH(QStringList, rows);
    QFETCH(QVector<double>, plotted);

    MainWindow window;
    for (const Report& report : reports) {
        if (report.kind == Report::Objects)
            sendObjects(window, report.objects, report.size);
        else
            QVERIFY(QMetaObject::invokeMethod(&window, "on_rcvNewMeas"));
    }
    QTableWidget* table = tracker(window);
    QCOMPARE(rowTexts(table, 2, 17), rows);
    QCOMPARE(rowTexts(table, 0, 1), (QStringList { blankRow, blankRow }));
    for (int row = 2; row < 18; ++row)
        QCOMPARE(table->item(row, 0)->background().style(), Qt::NoBrush);
    QCOMPARE(valuesOf(graph(window, 1)), plotted);
    QVERIFY(graph(window, 0)->data()->isEmpty());
}

void tst_MainWindowTelemetry::selectedTarget_data()
{
    // Ranges up to 65535 and speeds from -51.15 to 51.2 match what decodeTarget can yield from the
    // bytes.
    QTest::addColumn<TrackedObject>("target");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("label");

    QTest::newRow("3, 1234.567, -0.26, 17.04")
        << TrackedObject { 3, 1234.567f, -0.26f, 17.04f } << "3|1234.57|-0.3|17.0"
        << "Высота: 1235(см)";
    QTest::newRow("nothing seen") << TrackedObject { 0, 0.0f, 0.0f, 0.0f } << "0|0.00|0.0|0.0"
                                  << "Высота: 0(см)";
    QTest::newRow("largest range and speed")
        << TrackedObject { 255, 65535.0f, 51.2f, 255.0f } << "255|65535.00|51.2|255.0"
        << "Высота: 65535(см)";
    // -51.15 is shown with one decimal as -51.2.
    QTest::newRow("most negative speed") << TrackedObject { 17, 300.0f, -51.15f, 3.0f } << "17|300.00|-51.2|3.0"
                                         << "Высота: 300(см)";
}

// Two selected reports in a row: only the later shows in row 0, with a green background. Both
// heights are plotted, in order. The object in row 2 keeps no background.
void tst_MainWindowTelemetry::selectedTarget()
{
    QFETCH(TrackedObject, target);
    QFETCH(QString, row);
    QFETCH(QString, label);

    MainWindow window;
    useTestClock(window);
    sendObjects(window, { object(8, 800.0f) }, 1);
    sendSelected(window, object(1, 100.0f));
    sendSelected(window, target);

    QTableWidget* table = tracker(window);
    QCOMPARE(rowTexts(table, 0, 0).first(), row);
    for (int column = 0; column < 4; ++column)
        QCOMPARE(table->item(0, column)->background().color(), QColor(140, 255, 140));
    QCOMPARE(rowTexts(table, 1, 1).first(), blankRow);
    QCOMPARE(rowTexts(table, 2, 2).first(), rowText(object(8, 800.0f)));
    QCOMPARE(table->item(2, 0)->background().style(), Qt::NoBrush);
    QCOMPARE(widget<QLabel>(window, "label_Distance")->text(), label);
    QCOMPARE(valuesOf(graph(window, 0)), (QVector<double> { 100.0, double(target.r) }));
}

void tst_MainWindowTelemetry::plotRuns_data()
{
    QTest::addColumn<QList<Report>>("reports");
    QTest::addColumn<QVector<double>>("heightKeys");
    QTest::addColumn<QVector<double>>("objectKeys");

    // The heights' keys are seconds from the start of the current run. Objects reported before any
    // height are cleared by the first height report at 1000 ms, which becomes key 0.
    QTest::newRow("the first height report clears the plot") << QList<Report> { objectsAt(0), objectsAt(500),
        selectedAt(1000) } << QVector<double> { 0 } << QVector<double> {};
    QTest::newRow("600 s after the start keeps the run")
        << QList<Report> { selectedAt(0), selectedAt(600000) } << QVector<double> { 0, 600 } << QVector<double> {};
    QTest::newRow("601 s after the start clears the plot") << QList<Report> { selectedAt(0), objectsAt(300000),
        selectedAt(601000) } << QVector<double> { 0 } << QVector<double> {};
    // The run limit is 600000 ms inclusive: 1 ms more starts a new run.
    QTest::newRow("600.001 s after the start clears the plot")
        << QList<Report> { selectedAt(0), selectedAt(600001) } << QVector<double> { 0 } << QVector<double> {};
    // A time before the run's start starts a new run, whose only point is key 0.
    QTest::newRow("a clock set back before the start clears the plot") << QList<Report> { selectedAt(0),
        selectedAt(5000), selectedAt(-1000) } << QVector<double> { 0 } << QVector<double> {};
    // After the connect click, the height at 2000 ms starts a new run. Neither the height at 0 nor
    // the objects at 1500 remain.
    QTest::newRow("a connect request makes the next report clear the plot")
        << QList<Report> { selectedAt(0), connectAt(1000), objectsAt(1500), selectedAt(2000) } << QVector<double> { 0 }
        << QVector<double> {};
    // An object report 700 s after the start neither clears the plot nor starts a run, so its key
    // is 700.
    QTest::newRow("object reports neither start nor renew a run")
        << QList<Report> { selectedAt(0), objectsAt(700000) } << QVector<double> { 0 } << QVector<double> { 700 };
    // The run restarts at 601000 ms. Objects at 1000000 ms get (1000000 − 601000) / 1000 = 399,
    // and the height at 1201000 ms is exactly 600 s later, so it stays in the run.
    QTest::newRow("a renewed run counts from its own start")
        << QList<Report> { selectedAt(0), selectedAt(601000), objectsAt(1000000), selectedAt(1201000) }
        << QVector<double> { 0, 600 } << QVector<double> { 399 };
}

void tst_MainWindowTelemetry::plotRuns()
{
    QFETCH(QList<Report>, reports);
    QFETCH(QVector<double>, heightKeys);
    QFETCH(QVector<double>, objectKeys);

    MainWindow window;
    useTestClock(window);
    // The click goes to a port that does not exist; the button is still checked at once, which is
    // all this test needs from the connect.
    widget<QComboBox>(window, "comboBox_com_list")->setEditText(QStringLiteral("/dev/orvel-no-such-port"));
    for (const Report& report : reports) {
        // Each report is stamped by the test clock at its offset from startMs.
        nowMs = startMs + report.atMs;
        switch (report.kind) {
        case Report::Selected:
            // Every height report uses the same target; only its time matters here.
            sendSelected(window, object(1, 100.0f));
            break;
        case Report::Objects:
            sendObjects(window, report.objects, report.size);
            break;
        case Report::Connect:
            widget<QToolButton>(window, "toolButton_connect")->click();
            QVERIFY(widget<QToolButton>(window, "toolButton_connect")->isChecked());
            break;
        case Report::NewMeas:
            break;
        }
    }
    QCOMPARE(keysOf(graph(window, 0)), heightKeys);
    QCOMPARE(keysOf(graph(window, 1)), objectKeys);
}

void tst_MainWindowTelemetry::objectsSwitch()
{
    MainWindow window;
    // The switch starts off with the objects' graph hidden, while the height graph is shown
    // whatever the switch says.
    auto* box = widget<QCheckBox>(window, "checkBox_dispObjs");
    QVERIFY(!box->isChecked());
    QVERIFY(!graph(window, 1)->visible());
    QVERIFY(graph(window, 0)->visible());

    box->click();
    QVERIFY(graph(window, 1)->visible());
    QVERIFY(graph(window, 0)->visible());
    // With objects shown, the axis at index 2 on the left of the plot's axis rect stays hidden.
    QVERIFY(!graph(window, 1)->valueAxis()->axisRect()->axis(QCPAxis::atLeft, 2)->visible());

    box->click();
    QVERIFY(!graph(window, 1)->visible());
    QVERIFY(graph(window, 0)->visible());
}

void tst_MainWindowTelemetry::listPackButtonShowsAndClears()
{
    MainWindow window;
    window.show();
    // The viewer is a child of the window and starts hidden.
    auto* viewer = window.findChild<packs_viewer*>();
    QVERIFY(viewer);
    QCOMPARE(viewer->parentWidget(), &window);
    QVERIFY(viewer->isHidden());
    auto* received = viewer->findChild<QTableWidget*>("tableWidget_PacksRx");
    auto* button = widget<QPushButton>(window, "pushButton_ListPack");

    // Two passes: the second press comes while the viewer is already visible and must clear the
    // tables again.
    for (int press = 0; press < 2; ++press) {
        viewer->on_checkPacksRx(0x70D, 1, QByteArray(1, '\x01'), QStringLiteral("Orvel Info"));
        viewer->on_checkPacksTx(0x200, 1, QByteArray(1, '\x03'), QStringLiteral("Radar Configuration"));
        // One frame has been counted before the press.
        QCOMPARE(received->item(1, 3)->text(), QStringLiteral("1"));
        button->click();
        QVERIFY(viewer->isVisible());
        QVERIFY(!viewer->isModal());
        // After the press, both tables hold only the header, with the first data row empty.
        for (auto* table : { received, viewer->findChild<QTableWidget*>("tableWidget_PacksTx") }) {
            QCOMPARE(table->item(0, 0)->text(), QStringLiteral("ID"));
            QCOMPARE(table->item(1, 0)->text(), QString());
            QCOMPARE(table->item(1, 3)->text(), QString());
        }
    }
}

void tst_MainWindowTelemetry::busyBusShowsAsCycleByCycle_data()
{
    QTest::addColumn<bool>("onePass");
    QTest::newRow("a pass of the event loop for each cycle") << false;
    QTest::newRow("all cycles in one pass") << true;
}

// A busy bus brings many cycles in one pass of the event loop. The window shows them together, and
// shows the same as when its slots take the cycles one by one, each shown as it comes.
void tst_MainWindowTelemetry::busyBusShowsAsCycleByCycle()
{
    QFETCH(bool, onePass);
    const QVector<Cycle> cycles = busyBusCycles();
    // The number of frames fed in is what the viewer's Count columns must add up to.
    int received = 0, sent = 0;
    for (const Cycle& cycle : cycles) {
        received += cycle.received.size();
        sent += cycle.sent.size();
    }

    // The reference window: slots called directly, one cycle after another, with the test clock
    // set per cycle.
    MainWindow bySlots;
    useTestClock(bySlots);
    for (const Cycle& cycle : cycles) {
        nowMs = startMs + cycle.atMs;
        callSlots(bySlots, cycle);
    }
    const QStringList expected = shownTelemetry(bySlots);

    MainWindow fromClient;
    useTestClock(fromClient);
    auto* label = widget<QLabel>(fromClient, "label_Distance");
    for (const Cycle& cycle : cycles) {
        nowMs = startMs + cycle.atMs;
        emitFromClient(fromClient, cycle);
        // Without onePass, the event loop runs until each cycle's height is shown before the next
        // cycle is emitted.
        if (!onePass)
            QTRY_COMPARE(label->text(), heightLabel(cycle.selected));
    }
    if (onePass) {
        // Emitted all at once, nothing is shown yet: the label has only its prefix and row 0 is
        // blank until the event loop runs.
        QCOMPARE(label->text(), QStringLiteral("Высота: "));
        QCOMPARE(rowTexts(tracker(fromClient), 0, 0).first(), blankRow);
    }
    QTRY_COMPARE(label->text(), heightLabel(cycles.last().selected));
    QTRY_COMPARE(packetsShown(fromClient, "tableWidget_PacksRx"), received);
    QTRY_COMPARE(packetsShown(fromClient, "tableWidget_PacksTx"), sent);
    QCOMPARE(shownTelemetry(fromClient), expected);
}

void tst_MainWindowTelemetry::simulatorTelemetryEndToEnd_data()
{
    QTest::addColumn<QStringList>("line");
    // The same test runs over a pseudo-terminal with no baud delay and over a virtual CAN bus with
    // a fresh name.
    QTest::newRow("serial adapter on a pseudo-terminal") << QStringList { "--baud", "0" };
    QTest::newRow("virtual CAN bus") << QStringList { "--bus", VirtualCanBus::freshName() };
}

// The simulator measures at 50 Hz from when the window switches measuring on until it switches it
// off; then every frame it sent is in its trace, and the window must show exactly what they say.
// Measuring waits for the window, since on a bus nobody keeps what is sent before the window joins.
void tst_MainWindowTelemetry::simulatorTelemetryEndToEnd()
{
    QFETCH(QStringList, line);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString tracePath = dir.filePath("trace.log");
    const QString statePath = dir.filePath("state.json");
    QFile state(statePath);
    QVERIFY(state.open(QIODevice::WriteOnly));
    // The simulator starts with measuring off, so no telemetry goes out before the window switches
    // it on.
    state.write(R"({ "measurementEnabled": false })");
    state.close();
    SimProcess sim;
    // sim.start gives the port name, or an empty string when the simulator could not start.
    const QString port
        = sim.start(line + QStringList { "--rate", "50", "--trace", tracePath, "--state", statePath });
    QVERIFY2(!port.isEmpty(), qPrintable(sim.stderrText()));

    MainWindow window;
    window.show();
    widget<QComboBox>(window, "comboBox_com_list")->setEditText(port);
    widget<QToolButton>(window, "toolButton_connect")->click();
    auto* log = widget<QTextEdit>(window, "textEdit_log");
    QTRY_VERIFY_WITH_TIMEOUT(log->toPlainText().contains(QStringLiteral("Подключение-Tavik...OK")), 10000);
    auto* measuring = widget<QCheckBox>(window, "checkBox_MeasEn");
    auto* setMeasuring = widget<QPushButton>(window, "pushButton_SetMeasEn");
    // Counts the acknowledgement text in the log: the first switch brings it to 1, the second to
    // 2.
    auto acknowledged = [log] { return log->toPlainText().count(QStringLiteral("ОК")); };
    measuring->setChecked(true);
    setMeasuring->click();
    QTRY_COMPARE_WITH_TIMEOUT(acknowledged(), 1, 10000);

    QTableWidget* table = tracker(window);
    // Counts object rows with an identifier shown; a row for identifier 0 leaves that cell empty
    // and is not counted.
    auto objectRowsShown = [table] {
        int shown = 0;
        for (int row = 2; row < 18; ++row)
            shown += table->item(row, 0)->text().isEmpty() ? 0 : 1;
        return shown;
    };
    // At 50 Hz, 25 heights take about half a second.
    QTRY_VERIFY_WITH_TIMEOUT(graph(window, 0)->dataCount() >= 25 && objectRowsShown() > 0, 20000);

    // Switch measuring off; the sensor's answer comes after every telemetry frame it sent before.
    measuring->setChecked(false);
    setMeasuring->click();
    QTRY_COMPARE_WITH_TIMEOUT(acknowledged(), 2, 10000);
    QVERIFY(log->toPlainText().endsWith(QStringLiteral("ОК")));
    // The simulator must stop before its trace is read, so that the trace holds every frame sent.
    QVERIFY(sim.stop());

    QVector<SimTraceFrame> frames;
    QString error;
    QVERIFY2(SimTrace::read(tracePath, &frames, &error), qPrintable(error));
    const QVector<SimTraceFrame> fromSensor = SimTrace::fromTool(frames, false);
    // fromSensor is compared with the received table and fromTool with the sent table.
    const QVector<SimTraceFrame> fromTool = SimTrace::fromTool(frames);

    // What the window should show, following the stream: the last height, the last object list,
    // and the points of the plot run begun by the first height report.
    TrackedObject lastSelected {};
    QStringList lastObjects;
    int heightPoints = 0, objectPoints = 0, expectedTargets = 0;
    QStringList collecting;
    // Replays the sensor's frames as the window should have taken them. A Target Status frame
    // starts a list, and a count of 0 blanks the objects at once. A list counts only once all its
    // frames are in, and adds at most 16 plot points. The first height report clears the object
    // points gathered before it.
    for (const SimTraceFrame& frame : fromSensor) {
        switch (frame.kind()) {
        case 0x70B:
            expectedTargets = quint8(frame.data.at(0));
            collecting.clear();
            if (expectedTargets == 0)
                lastObjects.clear();
            break;
        case 0x70C:
            collecting << rowText(decodeTarget(frame.data));
            if (collecting.size() == expectedTargets) {
                lastObjects = collecting;
                objectPoints += qMin(expectedTargets, 16);
            }
            break;
        case 0x70D:
            if (heightPoints == 0)
                objectPoints = 0;
            ++heightPoints;
            lastSelected = decodeTarget(frame.data);
            break;
        }
    }
    // The replay must see at least as many heights as were waited for above.
    QVERIFY(heightPoints >= 25);

    QCOMPARE(rowTexts(table, 0, 0).first(), rowText(lastSelected));
    QCOMPARE(widget<QLabel>(window, "label_Distance")->text(),
        QStringLiteral("Высота: %1(см)").arg(QString::number(lastSelected.r, 'f', 0)));
    // Object rows follow where each identifier sits, not the list's order, so both sides are
    // sorted after dropping blank rows.
    QStringList shown = rowTexts(table, 2, 17);
    shown.removeAll(blankRow);
    std::sort(shown.begin(), shown.end());
    std::sort(lastObjects.begin(), lastObjects.end());
    QCOMPARE(shown, lastObjects);
    QCOMPARE(graph(window, 0)->dataCount(), heightPoints);
    // The plot must hold exactly the replay's points, in both graphs.
    QCOMPARE(graph(window, 1)->dataCount(), objectPoints);
    QVERIFY(objectPoints > 0);

    auto* viewer = window.findChild<packs_viewer*>();
    // Each packet table must match the one packetTable builds from the trace: same kinds in
    // first-seen order, last data, counts and names.
    QCOMPARE(packetTableText(viewer->findChild<QTableWidget*>("tableWidget_PacksRx")), packetTable(fromSensor));
    QCOMPARE(packetTableText(viewer->findChild<QTableWidget*>("tableWidget_PacksTx")), packetTable(fromTool));
}

QTEST_MAIN(tst_MainWindowTelemetry)
#include "tst_mainwindowtelemetry.moc"
