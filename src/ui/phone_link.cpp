#include "ui/phone_link.h"

#include <optional>

#include "core/text.h"

namespace daduzo {

namespace {

// Enough of a link to recognise it in the status area.
constexpr std::size_t kShownChars = 60;
// Twice the longest international number with its prefixes: anything longer
// is no telephone number.
constexpr std::size_t kMaxDigits = 30;

// The link as the message shows it: one line, cut when long.
std::string Shown(std::string_view link) {
    const std::string utf8 = text::RepairUtf8(link);
    std::string out;
    std::size_t chars = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        const bool starts_char = (byte & 0xC0) != 0x80;
        if (starts_char && ++chars > kShownChars) return out + "…";
        out += byte < 0x20 || byte == 0x7F ? '?' : c;
    }
    return out;
}

PhoneLink Refused(const char* why, std::string_view link) {
    return {"", std::string("Link recusado (") + why + "): " + Shown(link)};
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Nothing when an escape is malformed.
std::optional<std::string> PercentDecoded(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        if (i + 2 >= s.size()) return std::nullopt;
        const int hi = HexValue(s[i + 1]);
        const int lo = HexValue(s[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

}  // namespace

PhoneLink ReadPhoneLink(std::string_view link, std::string_view international_prefix) {
    const std::string_view whole = Trimmed(link);
    const std::size_t colon = whole.find(':');
    const std::string scheme =
        text::AsciiLower(whole.substr(0, colon == std::string_view::npos ? 0 : colon));
    if (scheme != "tel" && scheme != "callto") return Refused("não é tel: nem callto:", whole);

    std::string_view number = whole.substr(colon + 1);
    if (number.starts_with("//")) number.remove_prefix(2);  // callto://, as some pages write it
    number = number.substr(0, number.find_first_of(";?#"));
    const std::optional<std::string> decoded = PercentDecoded(number);
    if (!decoded) return Refused("letras ou sinais no número", whole);

    const std::string_view s = *decoded;
    std::string digits;
    bool global = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            digits += c;
        } else if (c == '+' && digits.empty() && !global) {
            global = true;
        } else if (global && s.compare(i, 3, "(0)") == 0) {
            i += 2;  // "+44 (0)20 ...": the trunk digit is not dialled from abroad
        } else if (s.compare(i, 2, "\xC2\xA0") == 0) {
            ++i;  // a no-break space, as web pages write between groups
        } else if (!IsSpace(c) && c != '-' && c != '.' && c != '(' && c != ')') {
            return Refused("letras ou sinais no número", whole);
        }
    }
    if (digits.empty()) return Refused("sem número", whole);
    if (global) {
        std::string prefix;
        for (const char c : international_prefix) {
            if (c >= '0' && c <= '9') prefix += c;
        }
        digits.insert(0, prefix);
    }
    if (digits.size() > kMaxDigits) return Refused("número longo demais", whole);
    return {digits, ""};
}

}  // namespace daduzo
