/*
 * Turns access records into trace lines and trace text back into records. ParseTrace cuts the text
 * into lines, checks the header and passes each line that is neither blank nor a comment to
 * ParseRecord, which walks it with a LineReader and leaves a reason when it refuses. The first
 * refused line ends the parse with its number. TraceLine goes the other way through the C
 * formatter.
 */
#include "sim/core/trace_text.h"

#include <algorithm>
#include <cstdint>

#include "include/hwacc_trace.h"

namespace sim {

namespace {

// ParseRecord uses this both ways: these kinds must have a words field, and the others must not.
bool CarriesWords(AccessKind kind)
{
    return kind == AccessKind::kPortWriteRegisters || kind == AccessKind::kCpuid ||
           kind == AccessKind::kProgressCallback;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// "0x" and hexadecimal digits, at most 64 bits.
std::optional<std::uint64_t> ParseHex(std::string_view text)
{
    if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char c : text.substr(2)) {
        const int digit = HexDigit(c);
        // The check comes before the shift: if the top four bits are in use, another digit would
        // push them out. Leading zeros cost nothing, so sixteen significant digits pass and a
        // seventeenth is refused.
        if (digit < 0 || value >> 60 != 0) {
            return std::nullopt;
        }
        value = value << 4 | static_cast<std::uint64_t>(digit);
    }
    return value;
}

// Decimal digits, at most 32 bits.
std::optional<std::uint32_t> ParseDecimal(std::string_view text)
{
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after each digit, so value is at most UINT32_MAX before the next multiplication
        // and cannot overflow 64 bits. 4294967295 passes; 4294967296 is refused at its last digit.
        if (value > UINT32_MAX) {
            return std::nullopt;
        }
    }
    return static_cast<std::uint32_t>(value);
}

// Seven words of eight hexadecimal digits, comma-separated.
bool ParseWords(std::string_view text, std::array<std::uint32_t, 7> &words)
{
    // Each word takes eight digits and a comma, except the last, which has no comma: 62
    // characters. Word i starts at i * 9, so the last one covers 54 to 61, and the fixed length
    // keeps every index below in range.
    if (text.size() != 7 * 9 - 1) {
        return false;
    }
    for (std::size_t i = 0; i < 7; ++i) {
        std::uint32_t word = 0;
        for (std::size_t d = 0; d < 8; ++d) {
            const int digit = HexDigit(text[i * 9 + d]);
            if (digit < 0) {
                return false;
            }
            word = word << 4 | static_cast<std::uint32_t>(digit);
        }
        if (i < 6 && text[i * 9 + 8] != ',') {
            return false;
        }
        words[i] = word;
    }
    return true;
}

std::string Quoted(std::string_view text)
{
    std::string out = "\"";
    // Control characters become '?' so that a message stays on one line. The cast keeps bytes
    // above 0x7F from comparing as negative; they pass unchanged.
    for (char c : text.substr(0, 40)) {
        out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
    }
    return out + (text.size() > 40 ? "...\"" : "\"");
}

// The fields of one record line, left to right, each after one space.
class LineReader {
public:
    explicit LineReader(std::string_view line) : rest_(line) {}

    // The next space-separated word (the line's end ends the last one).
    std::string_view Word()
    {
        const std::size_t end = rest_.find(' ');
        std::string_view word = rest_.substr(0, end);
        // The space stays at the front of rest_, where NextField expects it. With two spaces in a
        // row, the second is left before the key and the field counts as missing.
        rest_ = end == std::string_view::npos ? std::string_view() : rest_.substr(end);
        return word;
    }
    // Steps over the one space before the next field; false at the end.
    bool NextField()
    {
        if (rest_.empty() || rest_[0] != ' ') {
            return false;
        }
        rest_.remove_prefix(1);
        return true;
    }
    bool StartsWith(std::string_view text) const { return rest_.substr(0, text.size()) == text; }
    std::string_view Rest() const { return rest_; }
    // The count must not exceed what is left; callers skip only a prefix they have just matched.
    void Skip(std::size_t count) { rest_.remove_prefix(count); }
    void Clear() { rest_ = {}; }

private:
    std::string_view rest_;
};

// "key=VALUE" as the next field: the value's text, or the reason it is missing.
std::optional<std::string_view> Field(LineReader &reader, std::string_view key, std::string &reason)
{
    if (!reader.NextField() || !reader.StartsWith(std::string(key) + "=")) {
        reason = "missing field " + std::string(key);
        return std::nullopt;
    }
    reader.Skip(key.size() + 1);
    return reader.Word();
}

std::optional<AccessRecord> ParseRecord(std::string_view line, std::string &reason)
{
    LineReader reader(line);
    const std::string_view operation = reader.Word();
    const auto kind = AccessKindFromName(operation);
    if (!kind) {
        reason = "unknown operation " + Quoted(operation);
        return std::nullopt;
    }
    AccessRecord record;
    record.kind = *kind;
    struct HexField {
        const char *key;
        std::uint64_t *target;
    };
    struct DecimalField {
        const char *key;
        std::uint32_t *target;
    };
    auto hex = [&](HexField field) {
        const auto text = Field(reader, field.key, reason);
        if (!text) {
            return false;
        }
        const auto value = ParseHex(*text);
        if (!value) {
            reason = "malformed field " + std::string(field.key) + " " + Quoted(*text);
            return false;
        }
        *field.target = *value;
        return true;
    };
    auto decimal = [&](DecimalField field) {
        const auto text = Field(reader, field.key, reason);
        if (!text) {
            return false;
        }
        const auto value = ParseDecimal(*text);
        if (!value) {
            reason = "malformed field " + std::string(field.key) + " " + Quoted(*text);
            return false;
        }
        *field.target = *value;
        return true;
    };
    // The order is fixed, and the first field that fails ends the chain with its own reason still
    // in place.
    if (!hex({"addr", &record.address}) || !decimal({"width", &record.width}) ||
        !hex({"value", &record.value}) || !decimal({"length", &record.length})) {
        return std::nullopt;
    }
    // Looked at without consuming anything, since the field depends on the kind. The seven
    // characters include the leading space, so Skip(7) lands on the first digit.
    const bool hasWords = reader.Rest().substr(0, 7) == " words=";
    if (CarriesWords(record.kind) && !hasWords) {
        reason = "missing field words";
        return std::nullopt;
    }
    if (hasWords) {
        if (!CarriesWords(record.kind)) {
            reason = "words where none belong: " + std::string(operation) + " carries none";
            return std::nullopt;
        }
        reader.Skip(7);
        const std::string_view text = reader.Word();
        if (!ParseWords(text, record.words)) {
            reason = "malformed field words " + Quoted(text);
            return std::nullopt;
        }
    }
    // The mark must end the line or be followed by a space; " failedx" is left for the check for
    // unexpected text below.
    if (reader.Rest().substr(0, 7) == " failed" &&
        (reader.Rest().size() == 7 || reader.Rest()[7] == ' ')) {
        record.failed = true;
        reader.Skip(7);
    }
    // The note runs to the end of the line, so a "failed" after the '#' is part of the note. One
    // space after the '#' is dropped: " # late" gives "late".
    if (reader.Rest().substr(0, 2) == " #") {
        reader.Skip(2);
        if (!reader.Rest().empty() && reader.Rest()[0] == ' ') {
            reader.Skip(1);
        }
        record.note = std::string(reader.Rest());
        reader.Clear();
    }
    if (!reader.Rest().empty()) {
        reason = "unexpected text " + Quoted(reader.Rest());
        return std::nullopt;
    }
    return record;
}

} // namespace

std::string TraceLine(const AccessRecord &record)
{
    char line[512];
    const std::string operation(AccessKindName(record.kind));
    const int used = HwaccTrace_FormatLine(line, sizeof line, operation.c_str(), record.address, record.width,
                                           record.value, record.length, record.words.data(),
                                           record.failed ? 1 : 0, record.note.c_str());
    // The result is held to the 511 characters the buffer can have before its terminator, and a
    // zero or negative result gives an empty string.
    std::string text(line, used > 0 ? std::min<std::size_t>(static_cast<std::size_t>(used), sizeof line - 1) : 0);
    // Callers add their own line end or put the text inside a message.
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

TraceParse ParseTrace(std::string_view text)
{
    TraceParse result;
    ParsedTrace trace;
    std::size_t number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A newline at the very end leaves text empty, so it does not count as one more line.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++number;
        // Done before the header comparison, so a trace with carriage returns is accepted too.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // Comes before the test for blank and comment lines: nothing may precede the header.
        if (number == 1) {
            if (line != HWACC_TRACE_HEADER) {
                result.error = {1, "the first line is not \"" HWACC_TRACE_HEADER "\""};
                return result;
            }
            continue;
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::string reason;
        auto record = ParseRecord(line, reason);
        if (!record) {
            result.error = {number, reason};
            return result;
        }
        trace.entries.push_back(TraceEntry{std::move(*record), number});
    }
    // Empty text never enters the loop, so the missing header is reported here.
    if (number == 0) {
        result.error = {1, "the first line is not \"" HWACC_TRACE_HEADER "\""};
        return result;
    }
    trace.lineCount = number;
    // Set only once every line has passed; an unset trace is how callers such as
    // TraceReplay::FromText tell failure.
    result.trace = std::move(trace);
    return result;
}

} // namespace sim
