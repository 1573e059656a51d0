#pragma once

#include <QStringList>
#include <QVector>

// How the object rows of the telemetry table follow a new object list, decided without the table:
// an object whose identifier a row already shows stays in that row, new identifiers take the rows no
// object refreshed, in table order, and the rows left over are blanked.
class TrackerRowAssigner {
public:
    enum class Fill {
        Refresh, // r, v and snr of the object; the identifier cell keeps its text
        Take, // all four values of the object
        Blank,
    };
    struct RowFill {
        Fill fill;
        int object; // index into the list; -1 for Blank
        bool operator==(const RowFill& other) const { return fill == other.fill && object == other.object; }
    };

    // `shownIds`: the identifier cell texts of the object rows, in table order; `objectIds`: the
    // identifiers of the list, in its order. Returns one fill per row. An object matches the first row
    // showing its identifier, so a blank row matches identifier 0, and several objects of one
    // identifier all go to that row, the last one remaining.
    static QVector<RowFill> assign(const QStringList& shownIds, const QVector<int>& objectIds);

    // A shown identifier as a number; empty or non-numeric text reads as 0.
    static int shownId(const QString& text);
};
