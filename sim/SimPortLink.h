#pragma once

#include <QString>

// A symbolic link to the port under a name of the user's choosing. Removed again on destruction,
// unless it has meanwhile been pointed elsewhere.
class SimPortLink {
public:
    SimPortLink() = default;
    ~SimPortLink();
    SimPortLink(const SimPortLink&) = delete;
    SimPortLink& operator=(const SimPortLink&) = delete;

    // An existing symbolic link is replaced; anything else at `path` is left alone and is an error.
    bool create(const QString& path, const QString& target, QString* error);

private:
    QString path_;
    QString target_;
};
