/*
 * Converts among UTF-8, Windows-1252 and UTF-16 and offers byte-level helpers for ASCII case,
 * UTF-8 characters and whole numbers. DecodeAt is the one UTF-8 check: the Windows-1252
 * conversions, IsUtf8, RepairUtf8 and ToAscii all walk their input through it, so they agree on
 * what is malformed, and a bad sequence costs one byte of input each time. Cp1252ByteFor and
 * kCp1252High give the two directions of the code page, and AppendUtf8 encodes every code point
 * produced.
 */
#include "core/text.h"

#include <array>
#include <charconv>

namespace daduzo::text {

namespace {

// Code points of the bytes 0x80-0x9F; the rest of the code page is Latin-1.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

// Bytes below 0x80 and from 0xA0 up equal their code point; the 32 others are found by a linear
// search, table index i giving byte 0x80 + i.
std::optional<unsigned char> Cp1252ByteFor(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<unsigned char>(cp);
    for (std::size_t i = 0; i < kCp1252High.size(); ++i) {
        if (kCp1252High[i] == cp) return static_cast<unsigned char>(0x80 + i);
    }
    return std::nullopt;
}

// Decodes one UTF-8 sequence at s[i]; advances i. Returns nullopt (and
// advances by one byte) on a malformed sequence.
std::optional<char32_t> DecodeAt(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int len = 0;
    char32_t cp = 0;
    // The lead byte's high bits give the length and its low bits start cp; a continuation byte or
    // 0xF8-0xFF as lead fails here.
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
    } else {
        ++i;
        return std::nullopt;
    }
    if (i + len > s.size()) {
        ++i;
        return std::nullopt;
    }
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return std::nullopt;
        }
        // Each continuation byte adds six bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
        cp = (cp << 6) | (b & 0x3F);
    }
    // Well-shaped bytes can still be refused: C0 80 decodes to 0, which fits in one byte, so it is
    // overlong.
    const bool overlong =
        (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return std::nullopt;
    }
    i += len;
    return cp;
}

// Start offsets of the last n characters: walks back over continuation bytes.
std::size_t StartOfLastChars(std::string_view s, std::size_t n) {
    // Each turn steps onto a byte and back over continuation bytes to its lead: for "aé" (61 C3
    // A9) and n 1, pos goes 3, 2, 1 and 1 is returned.
    std::size_t pos = s.size();
    while (n > 0 && pos > 0) {
        --pos;
        while (pos > 0 && (static_cast<unsigned char>(s[pos]) & 0xC0) == 0x80) --pos;
        --n;
    }
    return pos;
}

}  // namespace

void AppendUtf8(std::string& out, char32_t cp) {
    // The smallest form that holds cp is chosen; continuation bytes carry six bits each.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string Cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out += c;
        } else if (b < 0xA0) {
            AppendUtf8(out, kCp1252High[b - 0x80]);
        } else {
            // Bytes 0xA0-0xFF are Latin-1 code points, so each takes two UTF-8 bytes.
            AppendUtf8(out, b);
        }
    }
    return out;
}

std::optional<std::string> Utf8ToCp1252(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        auto cp = DecodeAt(utf8, i);
        // The first malformed sequence or unmapped character ends the conversion with no partial
        // output.
        if (!cp) return std::nullopt;
        auto b = Cp1252ByteFor(*cp);
        if (!b) return std::nullopt;
        out += static_cast<char>(*b);
    }
    return out;
}

std::string Utf8ToCp1252Lossy(std::string_view utf8, char substitute) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        auto cp = DecodeAt(utf8, i);
        // A character DecodeAt stepped over whole becomes one substitute, while a malformed
        // sequence gives one per byte skipped.
        auto b = cp ? Cp1252ByteFor(*cp) : std::nullopt;
        out += b ? static_cast<char>(*b) : substitute;
    }
    return out;
}

bool IsUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        if (!DecodeAt(bytes, i)) return false;
    }
    return true;
}

std::string Utf8OrCp1252ToUtf8(std::string_view bytes) {
    // The byte-order mark is dropped only on the UTF-8 path; ASCII-only input takes that path and
    // comes back unchanged.
    if (!IsUtf8(bytes)) return Cp1252ToUtf8(bytes);
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    if (bytes.substr(0, kBom.size()) == kBom) bytes.remove_prefix(kBom.size());
    return std::string(bytes);
}

std::string RepairUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t start = i;
        // Good sequences are copied as their own bytes; each failure replaces one byte, so C3 41
        // becomes U+FFFD then 'A'.
        if (DecodeAt(bytes, i)) {
            out.append(bytes.substr(start, i - start));
        } else {
            AppendUtf8(out, 0xFFFD);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::string_view bytes, bool big_endian) {
    std::string out;
    out.reserve(bytes.size());
    auto unit = [&](std::size_t i) -> char16_t {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return big_endian ? static_cast<char16_t>((a << 8) | b)
                          : static_cast<char16_t>((b << 8) | a);
    };
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        const char16_t u = unit(i);
        // A high surrogate pairs only with a following whole low surrogate; D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
            const char16_t v = unit(i + 2);
            if (v >= 0xDC00 && v <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (v - 0xDC00));
                i += 2;
                continue;
            }
        }
        AppendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? char32_t{0xFFFD} : char32_t{u});
    }
    // The loop leaves one byte unread only when the length is odd.
    if (i < bytes.size()) AppendUtf8(out, 0xFFFD);
    return out;
}

std::string AsciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool ContainsIgnoreAsciiCase(std::string_view haystack, std::string_view needle) {
    // An empty needle is found in any haystack, the empty one included.
    return AsciiLower(haystack).find(AsciiLower(needle)) != std::string::npos;
}

std::string ReplaceAllIgnoreAsciiCase(std::string_view s, std::string_view from,
                                      std::string_view to) {
    // An empty pattern would match at pos forever without moving, so the input is returned
    // unchanged.
    if (from.empty()) return std::string(s);
    const std::string lower = AsciiLower(s);
    const std::string lower_from = AsciiLower(from);
    std::string out;
    std::size_t pos = 0;
    for (;;) {
        // Offsets found in the lowered copy hold in s because AsciiLower keeps the length; the
        // text between hits is copied from s with its case.
        const std::size_t hit = lower.find(lower_from, pos);
        if (hit == std::string::npos) break;
        out.append(s.substr(pos, hit - pos));
        out.append(to);
        pos = hit + from.size();
    }
    out.append(s.substr(pos));
    return out;
}

std::string ToAscii(std::string_view utf8, char substitute) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        auto cp = DecodeAt(utf8, i);
        out += (cp && *cp < 0x80) ? static_cast<char>(*cp) : substitute;
    }
    return out;
}

std::size_t CodePointCount(std::string_view utf8) {
    std::size_t n = 0;
    for (char c : utf8) {
        // Counts every byte that is not a continuation byte, without checking the sequences.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    }
    return n;
}

std::string LastChars(std::string_view utf8, std::size_t n) {
    return std::string(utf8.substr(StartOfLastChars(utf8, n)));
}

std::string DropLastChar(std::string_view utf8) {
    return std::string(utf8.substr(0, StartOfLastChars(utf8, 1)));
}

std::optional<long long> ParseWholeNumber(std::string_view s) {
    std::size_t start = 0;
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        start = 1;
    }
    if (start == s.size()) return std::nullopt;
    for (std::size_t i = start; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
    }
    // Parse with the sign attached so that the most negative value fits.
    std::string digits = negative ? "-" : "";
    digits.append(s.substr(start));
    long long value = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars reports out of range past long long: "9223372036854775808" fails while
    // "-9223372036854775808" parses.
    if (ec != std::errc() || ptr != digits.data() + digits.size()) return std::nullopt;
    return value;
}

bool IsWholeNumber(std::string_view s) {
    return ParseWholeNumber(s).has_value();
}

}  // namespace daduzo::text
