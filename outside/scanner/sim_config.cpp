/*
 * Turns INI text into a SimConfig without any file access. ParseConfig resets the result, tracks
 * the current section and hands each key and value to ApplyScanner or ApplyFaults, which compare
 * keys without regard to case and convert numbers through ParseNumber. Fields are written only
 * after their value has passed, and a false from any setter travels up to make the final result 0.
 * Keys and values are views into the caller's text, and text that is kept is copied into strings.
 */
#include "sim_config.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace sim {
namespace {

// Also removes the '\r' that a CRLF line keeps after the split at '\n'. The casts matter because
// isspace is undefined for negative char values.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

bool SameText(std::string_view a, std::string_view b) {
    // The sizes must be compared first: std::equal reads as many characters from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Decimal or 0x-prefixed hexadecimal, within 0 ... limit.
bool ParseNumber(std::string_view s, uint64_t limit, uint64_t& out) {
    s = Trim(s);
    int base = 10;
    // At least one digit must follow the prefix. A bare "0x" stays decimal and fails below at the
    // 'x'. The prefix has to go because from_chars does not accept it.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        base = 16;
    }
    if (s.empty()) return false;
    uint64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    // The whole text must be used up, so "12ms" fails, as do signs and values beyond 64 bits. The
    // output is untouched on failure.
    if (ec != std::errc{} || end != s.data() + s.size() || v > limit) return false;
    out = v;
    return true;
}

// The limit must fit T, or the cast would cut the value. For the signed override fields it also
// keeps results from going negative and colliding with kNoOverride.
template <typename T>
bool SetNumber(std::string_view s, uint64_t limit, T& field) {
    uint64_t v = 0;
    if (!ParseNumber(s, limit, v)) return false;
    field = static_cast<T>(v);
    return true;
}

bool SetFlag(std::string_view s, bool& field) {
    uint64_t v = 0;
    if (!ParseNumber(s, 1, v)) return false;
    field = v != 0;
    return true;
}

// Splits at commas.
std::vector<std::string_view> Fields(std::string_view s) {
    // Empty parts are kept: "8,,3" gives three parts, and the empty one later fails in
    // ParseNumber. Empty text gives one empty part.
    std::vector<std::string_view> parts;
    for (;;) {
        const size_t comma = s.find(',');
        parts.push_back(Trim(s.substr(0, comma)));
        if (comma == std::string_view::npos) return parts;
        s.remove_prefix(comma + 1);
    }
}

// "command,send,status[,once|from]"
bool ParseFault(std::string_view s, FaultRule& rule) {
    const auto f = Fields(s);
    uint64_t command = 0, send = 0, status = 0;
    if (f.size() < 3 || f.size() > 4) return false;
    // Sends count from 1, so 0 is refused. "8,3,0x8217,from" answers 0x8217 to command 8 from its
    // third send on; without the last part it does so once.
    if (!ParseNumber(f[0], 0xFFFF, command) || !ParseNumber(f[1], 0xFFFFFFFF, send) || send == 0 ||
        !ParseNumber(f[2], 0xFFFF, status))
        return false;
    rule.command = static_cast<uint32_t>(command);
    rule.send = static_cast<uint32_t>(send);
    rule.status = static_cast<uint16_t>(status);
    rule.fromThenOn = false;
    if (f.size() == 4) {
        if (SameText(f[3], "from")) rule.fromThenOn = true;
        else if (!SameText(f[3], "once")) return false;
    }
    return true;
}

bool ApplyScanner(std::string_view key, std::string_view value, SimConfig& c) {
    if (SameText(key, "Transparency")) return SetFlag(value, c.transparencyUnit);
    if (SameText(key, "Feeder")) return SetFlag(value, c.feeder);
    if (SameText(key, "FeederPages")) return SetNumber(value, 0xFFFFFFFF, c.feederPages);
    if (SameText(key, "Firmware")) {
        if (value.size() > 4) return false;
        // The length test above keeps 4 - size from wrapping; "2.1" becomes "2.1" plus one blank.
        c.firmware = std::string(value) + std::string(4 - value.size(), ' ');
        return true;
    }
    if (SameText(key, "BaseLineRate")) return SetNumber(value, 0xFFFF, c.baseLineRate);
    if (SameText(key, "Delays")) {
        const auto f = Fields(value);
        // Collected locally first, so a bad third number leaves all three delays unchanged.
        uint8_t d[3] = {};
        if (f.size() != 3) return false;
        for (size_t i = 0; i < 3; ++i)
            if (!SetNumber(f[i], 255, d[i])) return false;
        std::copy(d, d + 3, c.delays);
        return true;
    }
    if (SameText(key, "BedImage")) {
        c.bedImage = std::string(value);
        return true;
    }
    if (SameText(key, "BusyMs")) return SetNumber(value, 0xFFFFFFFF, c.busyMs);
    if (SameText(key, "TransferRate")) return SetNumber(value, 0xFFFFFFFF, c.transferRate);
    if (SameText(key, "LogFile")) {
        c.logFile = std::string(value);
        return true;
    }
    return true;
}

bool ApplyFaults(std::string_view key, std::string_view value, SimConfig& c) {
    // Only the first five letters count, so Fault1 and Fault2 both work. Each line appends a rule
    // in text order, and a repeated key adds one rather than replacing the earlier.
    if (key.size() >= 5 && SameText(key.substr(0, 5), "Fault")) {
        FaultRule rule;
        if (!ParseFault(value, rule)) return false;
        c.faults.push_back(rule);
        return true;
    }
    if (SameText(key, "BytesPerLine")) return SetNumber(value, 0xFFFF, c.reportBytesPerLine);
    if (SameText(key, "Lines")) return SetNumber(value, 0xFFFF, c.reportLines);
    if (SameText(key, "UnevenSegments")) return SetFlag(value, c.unevenSegments);
    if (SameText(key, "SegmentBytes")) {
        // Goes through a local because SetNumber would already have stored a 0 before it could be
        // refused.
        uint32_t v = 0;
        if (!SetNumber(value, 0x7FFFFFFF, v) || v == 0) return false;
        c.segmentBytes = v;
        return true;
    }
    if (SameText(key, "ReadStopAfter")) return SetNumber(value, 0x7FFFFFFF, c.readStopAfter);
    if (SameText(key, "ReadStopStatus")) return SetNumber(value, 0xFFFF, c.readStopStatus);
    return true;
}

}  // namespace

int ParseConfig(std::string_view text, SimConfig& out) {
    // Happens before any parsing, so the text must not point into a string held by out.
    out = SimConfig{};
    std::string_view section;
    bool allGood = true;
    while (!text.empty()) {
        const size_t eol = text.find('\n');
        std::string_view line = Trim(text.substr(0, eol));
        // Advances before any continue below, so each pass consumes at least one character and the
        // loop ends.
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line.front() == '[') {
            const size_t close = line.find(']');
            // The previous section stays in force after an unclosed header.
            if (close == std::string_view::npos) {
                allGood = false;
                continue;
            }
            section = Trim(line.substr(1, close - 1));
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            allGood = false;
            continue;
        }
        // Splits at the first '=', so a value may contain more of them. A ';' after the value
        // belongs to the value.
        const std::string_view key = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
        bool ok = true;
        // Keys in other sections, or before the first header, are skipped and still count as good.
        if (SameText(section, "Scanner")) ok = ApplyScanner(key, value, out);
        else if (SameText(section, "Faults")) ok = ApplyFaults(key, value, out);
        allGood = allGood && ok;
    }
    return allGood ? 1 : 0;
}

}  // namespace sim
