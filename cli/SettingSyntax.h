#pragma once

#include "CliCommand.h"

#include <QString>

// The words of `set NAME VALUE` and of the settings that `get` prints, with the ranges of the
// window's widgets: what the sensor accepts, so that nothing else is ever sent.
class SettingSyntax {
public:
    struct Range {
        int min;
        int max;
    };
    static constexpr Range kMinDistCm { 20, 20000 };
    static constexpr Range kSensitivity { 1, 9 };
    static constexpr Range kSensorId { 0, 15 };

    // False with the reason in `error` for an unknown name or a value outside its range.
    static bool parse(const QString& name, const QString& value, CliSetting* setting, QString* error);

    static QString name(CliSetting::Name name);
    static QString valueText(const CliSetting& setting);
    static QString onOff(bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); }
    static QString txModeText(int mode);

    // A whole decimal number within `range`; no sign games, no blanks.
    static bool parseNumber(const QString& text, Range range, int* value);

    // One line per name for the help text.
    static QString helpLines();
};
