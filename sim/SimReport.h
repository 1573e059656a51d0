#pragma once

#include <QStringList>

// What the simulated devices have to tell: protocol violations (counted) and notices for the
// operator. Both are bounded, so a flood of bad requests cannot grow memory.
class SimReport {
public:
    static constexpr int kKeptMessages = 100;

    // A request that arrived out of order or malformed.
    void violation(const QString& what);
    void notice(const QString& what);

    int violationCount() const { return violationCount_; }
    // The most recent violations, oldest first.
    const QStringList& recentViolations() const { return recentViolations_; }
    // Notices and violations not taken yet, oldest first.
    QStringList takeNotices();

private:
    static void keep(QStringList* list, const QString& message);

    int violationCount_ = 0;
    QStringList recentViolations_;
    QStringList notices_;
};
