#pragma once

#include <QByteArray>
#include <QString>

// The updater's programming key as an operator writes it: hexadecimal digits, one to eight bytes
// (one CAN frame). Blanks and colons between the bytes are allowed.
class ProgrammingKey {
public:
    static constexpr int kMaxBytes = 8;

    // False, with the reason in `error`, when `text` is not such a key.
    static bool parse(const QString& text, QByteArray* key, QString* error);
    static QString toText(const QByteArray& key);
};
