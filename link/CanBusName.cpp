#include "CanBusName.h"

#include <QRegularExpression>

std::optional<CanBusName> CanBusName::parse(const QString& portName)
{
    // Two characters at least before the colon, so that a Windows drive ("C:\...") is no plugin.
    static const QRegularExpression form(QStringLiteral("^([A-Za-z][A-Za-z0-9_-]+):(.+)$"));
    const QRegularExpressionMatch match = form.match(portName);
    if (!match.hasMatch())
        return std::nullopt;
    return CanBusName { match.captured(1), match.captured(2) };
}
