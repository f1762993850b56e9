/*
 * Checks and parses the values the server accepts, each a pure function of its text. The
 * length-and-character checks share AllOf, which tests a size range and one per-character
 * predicate. IsCode is reused by AgentCodeOf and DialChannelAgent, and IsQueueName by
 * SplitQueueList. Functions returning optional give the parsed value or nullopt, never a partial
 * result.
 */
#include "server/values.h"

#include <algorithm>
#include <set>

#include "core/text.h"

namespace daduzo::server::values {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool AllOf(std::string_view s, std::size_t min, std::size_t max, bool (*ok)(char)) {
    return s.size() >= min && s.size() <= max && std::all_of(s.begin(), s.end(), ok);
}

bool IsAsciiAlnum(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

bool IsCode(std::string_view s) {
    return AllOf(s, 1, kMaxCodeDigits, IsDigit);
}

bool IsQueueName(std::string_view s) {
    if (s.empty() || s.size() > kMaxQueueNameBytes || !text::IsUtf8(s)) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (IsAsciiAlnum(c) || c == '-' || c == '_' || c == '.') continue;
        // Outside ASCII: letters, but not the C1 controls or the no-break space
        // (U+0080 to U+00A0, "\xc2\x80" to "\xc2\xa0").
        if (static_cast<unsigned char>(c) < 0x80) return false;
        // The UTF-8 check above means a 0xC2 lead byte always has a continuation byte, so s[i + 1]
        // is in range.
        if (c == '\xc2' && static_cast<unsigned char>(s[i + 1]) <= 0xa0) return false;
    }
    return true;
}

std::optional<std::vector<std::string>> SplitQueueList(std::string_view list) {
    // Only one trailing "|" is dropped: "a|b|" splits as "a|b", while "a||b" or an empty list
    // yields an empty name and fails.
    if (!list.empty() && list.back() == '|') list.remove_suffix(1);
    std::vector<std::string> out;
    // The views point into `list`, which outlives the loop, so repeats are caught without copies.
    std::set<std::string_view> seen;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find('|', start), list.size());
        const std::string_view name = list.substr(start, end - start);
        if (!IsQueueName(name) || !seen.insert(name).second) return std::nullopt;
        out.emplace_back(name);
        // Checked after adding, so the 65th name makes the whole list fail.
        if (out.size() > kMaxQueuesPerAgent) return std::nullopt;
        start = end + 1;
    }
    return out;
}

bool IsDisplayText(std::string_view s, std::size_t max_chars) {
    if (s.empty() || !text::IsUtf8(s)) return false;
    const std::size_t chars = text::CodePointCount(s);
    if (chars > max_chars || s.find('!') != std::string_view::npos) return false;
    if (std::any_of(s.begin(), s.end(), [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return u < 0x20 || u == 0x7f;
        })) {
        return false;
    }
    // Every character must have a byte of its own in Windows-1252, and none may
    // be one of the C1 controls the code page keeps for its undefined bytes.
    const auto bytes = text::Utf8ToCp1252(s);
    // Requiring one byte per code point and an exact round trip back to `s` means each character
    // maps to a single code page byte and back to itself.
    if (!bytes || bytes->size() != chars) return false;
    return text::Cp1252ToUtf8(*bytes) == s &&
           std::none_of(bytes->begin(), bytes->end(), [](char c) {
               const auto u = static_cast<unsigned char>(c);
               return u == 0x81 || u == 0x8d || u == 0x8f || u == 0x90 || u == 0x9d;
           });
}

bool IsPassword(std::string_view s) {
    return AllOf(s, 1, kMaxPasswordBytes, [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u != 0x7f;
    });
}

std::optional<int> ParsePauseId(std::string_view s) {
    // At most nine digits and no leading zero, so the largest value, 999999999, fits in an int and
    // the loop below cannot overflow.
    if (!AllOf(s, 1, 9, IsDigit) || s.front() == '0') return std::nullopt;
    int id = 0;
    for (const char c : s) id = id * 10 + (c - '0');
    return id;
}

bool IsDialNumber(std::string_view s) {
    return AllOf(s, 1, kMaxDialChars,
                 [](char c) { return IsDigit(c) || c == '*' || c == '#' || c == '+'; });
}

bool IsCallControlCode(std::string_view s) {
    if (s == "*0" || s == "*3" || s == "*4" || s == "#") return true;
    // The size test needs at least one digit between "*2" and "#": "*21234#" gives substr(2, 4) =
    // "1234".
    return s.size() > 3 && s.starts_with("*2") && s.ends_with("#") &&
           AllOf(s.substr(2, s.size() - 3), 1, kMaxDialChars, IsDigit);
}

bool IsChannelName(std::string_view s) {
    return AllOf(s, 1, 80, [](char c) {
        return IsAsciiAlnum(c) || c == '-' || c == '_' || c == '.' || c == '@';
    });
}

std::optional<std::string> AgentCodeOf(std::string_view s) {
    if (text::AsciiLower(s.substr(0, 6)) == "agent/") s.remove_prefix(6);
    if (!IsCode(s)) return std::nullopt;
    return std::string(s);
}

std::optional<std::string> DialChannelAgent(std::string_view s) {
    constexpr std::string_view kPrefix = "local/", kSuffix = "@agentes-dial";
    // The length test keeps prefix and suffix from overlapping; "Local/1001@agentes-dial" (23
    // bytes) gives substr(6, 4) = "1001". The code is cut from the original text, but only digits
    // pass IsCode.
    const std::string lowered = text::AsciiLower(s);
    if (!lowered.starts_with(kPrefix) || !lowered.ends_with(kSuffix) ||
        s.size() < kPrefix.size() + kSuffix.size()) {
        return std::nullopt;
    }
    const auto code = s.substr(kPrefix.size(), s.size() - kPrefix.size() - kSuffix.size());
    if (!IsCode(code)) return std::nullopt;
    return std::string(code);
}

}  // namespace daduzo::server::values
