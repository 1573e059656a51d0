/*
 * Plays the serial adapter's command side. handleLine needs the CR terminator, then answers C by
 * closing the channel and O by opening it, and accepts S0 to S8 without changing any state. It
 * puts a well-formed t-line on the bus only while the channel is open. The accepted and error
 * helpers shape every reply from the reply mode.
 */
#include "SimAdapter.h"

#include "SlcanCodec.h"

#include <cctype>

namespace {
const QByteArray kCr(1, SlcanCodec::kCarriageReturn);
const QByteArray kFrameAccepted("z\r");
constexpr int kMaxDlc = 8;

bool isHexDigit(char c)
{
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

bool isBitRateCommand(const QByteArray& command)
{
    return command.size() == 2 && command.at(0) == 'S' && command.at(1) >= '0' && command.at(1) <= '8';
}
}

bool SimAdapter::isWellFormedFrame(const QByteArray& line)
{
    // The shortest t-line is 't', three id digits, the length digit and CR: six bytes.
    if (line.size() < 6 || line.at(0) != 't' || line.back() != SlcanCodec::kCarriageReturn)
        return false;
    for (int k = 1; k < line.size() - 1; ++k) {
        if (!isHexDigit(line.at(k)))
            return false;
    }
    // A hex letter in the length place gives a value above 8 and is refused. For example,
    // "t1232AABB\r" has dlc 2 and size 6 + 2 * 2 = 10.
    const int dlc = line.at(4) - '0';
    return dlc >= 0 && dlc <= kMaxDlc && line.size() == 6 + 2 * dlc;
}

SimAdapter::Outcome SimAdapter::handleLine(const QByteArray& line)
{
    Outcome outcome;
    if (line.isEmpty() || line.back() != SlcanCodec::kCarriageReturn) {
        outcome.reply = error();
        return outcome;
    }
    const QByteArray command = line.left(line.size() - 1);
    if (command == "C") {
        open_ = false;
        outcome.reply = accepted(kCr);
    } else if (command == "O") {
        open_ = true;
        outcome.reply = accepted(kCr);
    } else if (isBitRateCommand(command)) {
        outcome.reply = accepted(kCr);
    } else if (open_ && isWellFormedFrame(line) && SlcanCodec::parseFrame(line, &outcome.frame)) {
        outcome.toBus = true;
        outcome.reply = accepted(kFrameAccepted);
    } else {
        outcome.reply = error();
    }
    return outcome;
}

QByteArray SimAdapter::accepted(const QByteArray& lawicelReply) const
{
    switch (mode_) {
    case SimReplyMode::Lawicel:
        return lawicelReply;
    case SimReplyMode::Cr:
        return kCr;
    case SimReplyMode::Silent:
        break;
    }
    return QByteArray();
}

QByteArray SimAdapter::error() const
{
    return mode_ == SimReplyMode::Silent ? QByteArray() : QByteArray(1, SlcanCodec::kBell);
}
