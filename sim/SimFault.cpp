/*
 * Parses and prints the KIND:TARGET:K[:MS] text of a fault. Two tables pair each Kind and Target
 * with its name, and for each kind they record whether an MS field follows. parse looks names up
 * in the tables and checks the field count before the numbers. text() walks the same tables from
 * value to name, so a parsed fault prints back in the same form.
 */
#include "SimFault.h"

#include <QStringList>

namespace {
constexpr qint64 kMaxCount = 1000000000;
constexpr qint64 kMaxMs = 3600 * 1000;

struct KindName {
    SimFault::Kind value;
    const char* name;
    // Decides the field count: four with MS, three without.
    bool takesMs;
};
const KindName kKinds[] = {
    { SimFault::Kind::Late, "late", true },
    { SimFault::Kind::LoseAnswer, "lose-answer", false },
    { SimFault::Kind::LoseRequest, "lose-request", false },
    { SimFault::Kind::GarbageBurst, "garbage-burst", false },
    { SimFault::Kind::Silent, "silent", true },
};

struct TargetName {
    SimFault::Target value;
    const char* name;
};
const TargetName kTargets[] = {
    { SimFault::Target::Header, "header" },
    { SimFault::Target::Data, "data" },
    { SimFault::Target::Start, "start" },
    { SimFault::Target::Request, "request" },
};

// Linear lookup by exact, case-sensitive name; returns null when none matches.
template <typename Entry, size_t N> const Entry* named(const Entry (&table)[N], const QString& name)
{
    for (const Entry& entry : table)
        if (name == QLatin1String(entry.name))
            return &entry;
    return nullptr;
}

template <typename Entry, size_t N, typename Value> const Entry& entryOf(const Entry (&table)[N], Value value)
{
    for (const Entry& entry : table)
        if (entry.value == value)
            return entry;
    // A value missing from its table falls back to the first entry rather than failing.
    return table[0];
}

template <typename Entry, size_t N> QString namesOf(const Entry (&table)[N])
{
    QStringList names;
    for (const Entry& entry : table)
        names.append(QLatin1String(entry.name));
    return names.join(QStringLiteral(", "));
}

bool readNumber(const QString& text, qint64 min, qint64 max, int* value)
{
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    if (!ok || number < min || number > max)
        return false;
    *value = int(number);
    return true;
}
}

std::optional<SimFault> SimFault::parse(const QString& text, QString* error)
{
    // For example, "late:data:30:1100" splits into four parts: late takes MS, so four is right,
    // data is the target, K is 30 and MS is 1100. "lose-answer:header:2" needs exactly three.
    const QStringList parts = text.split(QLatin1Char(':'));
    const KindName* kind = named(kKinds, parts.value(0));
    if (!kind) {
        *error = QStringLiteral("--fault \"%1\": the kind is one of %2").arg(text, namesOf(kKinds));
        return std::nullopt;
    }
    // The count is checked before the target, so a missing or extra field gets the format hint
    // rather than a bad-target message.
    if (parts.size() != (kind->takesMs ? 4 : 3)) {
        *error = QStringLiteral("--fault \"%1\": write %2:TARGET:K%3")
                     .arg(text, QLatin1String(kind->name), kind->takesMs ? QStringLiteral(":MS") : QString());
        return std::nullopt;
    }
    const TargetName* target = named(kTargets, parts.at(1));
    if (!target) {
        *error = QStringLiteral("--fault \"%1\": the target is one of %2").arg(text, namesOf(kTargets));
        return std::nullopt;
    }
    SimFault fault;
    fault.kind = kind->value;
    fault.target = target->value;
    // K counts arrivals from 1, so 0 is refused; the ceiling keeps K within int.
    if (!readNumber(parts.at(2), 1, kMaxCount, &fault.k)) {
        *error = QStringLiteral("--fault \"%1\": K counts from 1 to %2, not \"%3\"")
                     .arg(text)
                     .arg(kMaxCount)
                     .arg(parts.at(2));
        return std::nullopt;
    }
    // MS may be 0; kinds that take no MS keep ms at 0.
    if (kind->takesMs && !readNumber(parts.at(3), 0, kMaxMs, &fault.ms)) {
        *error = QStringLiteral("--fault \"%1\": MS is a whole number of milliseconds from 0 to %2, not \"%3\"")
                     .arg(text)
                     .arg(kMaxMs)
                     .arg(parts.at(3));
        return std::nullopt;
    }
    return fault;
}

QString SimFault::text() const
{
    const KindName& kindName = entryOf(kKinds, kind);
    // The two-argument arg() fills %1 and %2 at once, and the next arg() fills %3 with K.
    const QString base = QStringLiteral("%1:%2:%3")
                             .arg(QLatin1String(kindName.name), QLatin1String(entryOf(kTargets, target).name))
                             .arg(k);
    return kindName.takesMs ? base + QStringLiteral(":%1").arg(ms) : base;
}
