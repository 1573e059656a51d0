/*
 * Converts between an operator's typed programming key and its bytes. parse strips blanks and
 * colons, requires whole hexadecimal byte pairs, then caps the length at one frame's payload.
 * toText gives uppercase hex with no separators.
 */
#include "ProgrammingKey.h"

#include <QRegularExpression>

bool ProgrammingKey::parse(const QString& text, QByteArray* key, QString* error)
{
    QString digits = text;
    digits.remove(QRegularExpression(QStringLiteral("[\\s:]")));
    static const QRegularExpression hex(QStringLiteral("^([0-9A-Fa-f]{2})+$"));
    // "01:02 0a" becomes "01020a", which is three bytes. A string that is empty after stripping
    // fails, because the pattern needs at least one pair. On any failure `key` is left untouched.
    if (!hex.match(digits).hasMatch()) {
        *error = QStringLiteral("the programming key \"%1\" is not whole bytes in hexadecimal").arg(text);
        return false;
    }
    const QByteArray bytes = QByteArray::fromHex(digits.toLatin1());
    if (bytes.size() > kMaxBytes) {
        *error = QStringLiteral("the programming key \"%1\" has %2 bytes; one frame carries at most %3")
                     .arg(text)
                     .arg(bytes.size())
                     .arg(kMaxBytes);
        return false;
    }
    *key = bytes;
    return true;
}

QString ProgrammingKey::toText(const QByteArray& key)
{
    return QString::fromLatin1(key.toHex().toUpper());
}
