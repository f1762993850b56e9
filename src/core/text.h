#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Text helpers. Text in the core is UTF-8; "characters" are code points.
namespace daduzo::text {

// Windows-1252 bytes to UTF-8. Never fails: the five bytes the code page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the C1 control of the same
// value, so every byte survives a round trip.
std::string Cp1252ToUtf8(std::string_view bytes);

// UTF-8 to Windows-1252 bytes; nullopt when a character has no byte there or
// the input is not UTF-8.
std::optional<std::string> Utf8ToCp1252(std::string_view utf8);

// As above, but a character without a byte becomes `substitute`.
std::string Utf8ToCp1252Lossy(std::string_view utf8, char substitute = '?');

// True when bytes are well-formed UTF-8 (no overlong form, no surrogate).
bool IsUtf8(std::string_view bytes);

// Text received from elsewhere, whose code page is not said: UTF-8 when the
// bytes are well-formed UTF-8 (a leading byte-order mark dropped), otherwise
// Windows-1252. A Windows-1252 accented word is never well-formed UTF-8, so
// both kinds keep their letters.
std::string Utf8OrCp1252ToUtf8(std::string_view bytes);

// UTF-8 as it is, except that each malformed byte becomes U+FFFD.
std::string RepairUtf8(std::string_view bytes);

// UTF-16 (little- or big-endian) bytes to UTF-8; unpaired surrogates and an odd
// last byte become U+FFFD.
std::string Utf16ToUtf8(std::string_view bytes, bool big_endian);

// Letters A-Z to a-z; every other byte, accented letters included, unchanged.
std::string AsciiLower(std::string_view s);

// Case-insensitive (A-Z only) substring test.
bool ContainsIgnoreAsciiCase(std::string_view haystack, std::string_view needle);

// Replaces every occurrence of `from`, matched ignoring A-Z letter case, by `to`.
std::string ReplaceAllIgnoreAsciiCase(std::string_view s, std::string_view from,
                                      std::string_view to);

// Every character outside ASCII becomes one `substitute` byte.
std::string ToAscii(std::string_view utf8, char substitute = '?');

std::size_t CodePointCount(std::string_view utf8);

// The last n characters (all of s when it has n or fewer).
std::string LastChars(std::string_view utf8, std::size_t n);

// s without its last character (empty stays empty).
std::string DropLastChar(std::string_view utf8);

// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t cp);

// True when s is an optional sign followed by one or more ASCII digits, and the
// value fits in a long long.
bool IsWholeNumber(std::string_view s);
std::optional<long long> ParseWholeNumber(std::string_view s);

}  // namespace daduzo::text
