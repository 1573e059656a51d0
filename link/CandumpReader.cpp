/*
 * Parses candump lines into standard CAN frames, and holds the split-line buffer and counters that
 * CandumpReader's feed, take and takePending templates share. parseLine trims the line, reads the
 * time, the interface word and an optional direction letter, then hands the frame text to
 * parseFrame. Only a Frame result gets the recorded time. keepPending collects a line split across
 * chunks until it outgrows the buffer, and count tallies each kind of line.
 */
#include "CandumpReader.h"

namespace {
constexpr int kMaxSecondsDigits = 12;
constexpr int kMaxFractionDigits = 9;
constexpr int kMicrosDigits = 6;
constexpr int kStandardIdDigits = 3;
constexpr int kExtendedIdDigits = 8;
constexpr int kMaxStandardId = 0x7FF;
constexpr int kMaxDataBytes = 8;

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A cursor over one line; every read stops at the line's end.
struct Cursor {
    const char* at;
    const char* end;

    bool atEnd() const { return at == end; }
    bool take(char c)
    {
        if (at == end || *at != c)
            return false;
        ++at;
        return true;
    }
    int skipBlanks()
    {
        const char* const from = at;
        while (at != end && isBlank(*at))
            ++at;
        return int(at - from);
    }
    // A word up to the next blank; false when there is none.
    bool word(const char** wordEnd)
    {
        const char* const from = at;
        while (at != end && !isBlank(*at))
            ++at;
        *wordEnd = at;
        return at != from;
    }
};

// "(seconds.fraction)", the fraction cut or padded to microseconds.
bool parseTime(Cursor* line, qint64* timeUs)
{
    if (!line->take('('))
        return false;
    qint64 seconds = 0;
    int digits = 0;
    for (; !line->atEnd() && isDigit(*line->at); ++line->at, ++digits) {
        // Extra digits are still consumed so the count can refuse them. Twelve digits times
        // 1000000 stays well inside qint64.
        if (digits < kMaxSecondsDigits) // more are refused below
            seconds = seconds * 10 + (*line->at - '0');
    }
    if (digits == 0 || digits > kMaxSecondsDigits || !line->take('.'))
        return false;
    qint64 micros = 0;
    digits = 0;
    for (; !line->atEnd() && isDigit(*line->at); ++line->at, ++digits) {
        // Only six fraction digits are kept, truncated rather than rounded: ".1234567" gives
        // 123456.
        if (digits < kMicrosDigits)
            micros = micros * 10 + (*line->at - '0');
    }
    if (digits == 0 || digits > kMaxFractionDigits || !line->take(')'))
        return false;
    // A short fraction is padded to microseconds: "(5.123)" gives 5123000.
    for (; digits < kMicrosDigits; ++digits)
        micros *= 10;
    *timeUs = seconds * 1000000 + micros;
    return true;
}

// "ID#DATA" and its skipped forms: "ID#R" (remote), "ID##F..." (CAN FD), an 8-digit ID (extended).
// Data bytes may be separated by dots, as cansend takes them; eight bytes may carry the raw
// length code of a longer classic frame ("_D").
CandumpReader::LineKind parseFrame(const char* begin, const char* end, CanPacket* frame)
{
    const char* c = begin;
    int id = 0;
    for (; c != end && hexValue(*c) >= 0; ++c) {
        // Longer identifiers are scanned only to count their digits. Eight digits is an extended
        // frame, and any other count but three is malformed. "800" (2048) fails the 0x7FF bound.
        if (c - begin < kStandardIdDigits) // only a standard identifier is kept
            id = id * 16 + hexValue(*c);
    }
    const int idDigits = int(c - begin);
    if (c == end || *c != '#')
        return CandumpReader::LineKind::Malformed;
    if (idDigits == kExtendedIdDigits)
        return CandumpReader::LineKind::Extended;
    if (idDigits != kStandardIdDigits || id > kMaxStandardId)
        return CandumpReader::LineKind::Malformed;
    ++c;
    if (c != end && *c == '#')
        return CandumpReader::LineKind::Fd;
    if (c != end && (*c == 'R' || *c == 'r'))
        return c + 1 == end || (c + 2 == end && isDigit(c[1])) ? CandumpReader::LineKind::Remote
                                                               : CandumpReader::LineKind::Malformed;
    char bytes[kMaxDataBytes];
    int count = 0;
    while (c != end && *c != '_') {
        // A dot is accepted only between bytes, never before the first one.
        if (count > 0 && *c == '.')
            ++c;
        if (end - c < 2 || count == kMaxDataBytes)
            return CandumpReader::LineKind::Malformed;
        const int high = hexValue(c[0]);
        const int low = hexValue(c[1]);
        if (high < 0 || low < 0)
            return CandumpReader::LineKind::Malformed;
        bytes[count++] = char(high * 16 + low);
        c += 2;
    }
    // After exactly eight bytes, "_" plus one hex digit above 8 (9 to F) is allowed. That raw
    // length code is not stored, so dlc stays 8.
    if (c != end && !(count == kMaxDataBytes && end - c == 2 && hexValue(c[1]) > kMaxDataBytes))
        return CandumpReader::LineKind::Malformed;
    frame->id = id;
    frame->dlc = count;
    frame->data.resize(count);
    std::memcpy(frame->data.data(), bytes, size_t(count));
    return CandumpReader::LineKind::Frame;
}
}

CandumpReader::LineKind CandumpReader::parseLine(const char* begin, const char* end, CanPacket* frame)
{
    Cursor line { begin, end };
    // A carriage return before the line feed is dropped so CRLF logs parse.
    if (line.end != line.at && line.end[-1] == '\r')
        --line.end;
    line.skipBlanks();
    while (line.end != line.at && isBlank(line.end[-1]))
        --line.end;
    if (line.atEnd())
        return LineKind::Blank;

    qint64 timeUs = 0;
    const char* word = nullptr;
    // Blanks are required after the time and after the interface word. The interface name itself
    // is not checked.
    if (!parseTime(&line, &timeUs) || line.skipBlanks() == 0 || !line.word(&word) || line.skipBlanks() == 0)
        return LineKind::Malformed;
    const char* const frameBegin = line.at;
    const char* frameEnd = nullptr;
    line.word(&frameEnd);
    // candump -x and python-can add the direction: R received, T sent.
    if (!line.atEnd()) {
        line.skipBlanks();
        const char direction = *line.at;
        // The direction must be a single character that ends the line.
        if (line.end - line.at != 1 || !(direction == 'R' || direction == 'T' || direction == 'r' || direction == 't'))
            return LineKind::Malformed;
    }
    const LineKind kind = parseFrame(frameBegin, frameEnd, frame);
    if (kind == LineKind::Frame)
        frame->recordedUs = timeUs;
    return kind;
}

void CandumpReader::keepPending(const char* begin, const char* end)
{
    if (overlong_)
        return;
    // A piece that does not fit the remaining buffer marks the whole line overlong. Later pieces
    // are ignored until takePending counts it as one malformed line.
    if (end - begin > kMaxLineLength - pending_) {
        overlong_ = true;
        pending_ = 0;
        return;
    }
    std::memcpy(buffer_ + pending_, begin, size_t(end - begin));
    pending_ += int(end - begin);
}

void CandumpReader::count(LineKind kind)
{
    switch (kind) {
    case LineKind::Frame:
        ++counts_.frames;
        break;
    case LineKind::Blank:
        break;
    case LineKind::Extended:
        ++counts_.extended;
        break;
    case LineKind::Remote:
        ++counts_.remote;
        break;
    case LineKind::Fd:
        ++counts_.fd;
        break;
    case LineKind::Malformed:
        // take has already counted this line, so the recorded line number starts from 1.
        if (counts_.malformed++ == 0)
            counts_.firstMalformedLine = counts_.lines;
        break;
    }
}
