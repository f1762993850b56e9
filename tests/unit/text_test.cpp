/*
 * Tests the text helpers. They cover Windows-1252 and UTF-16 conversion to UTF-8, lengths and
 * trimming counted in code points, and ASCII-only case folding and replacement. They also cover
 * the decoding of bytes that may be either UTF-8 or Windows-1252, and strict whole-number parsing.
 * The code-page table is checked against the system's iconv conversion.
 */
#include "core/text.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace daduzo::text {
namespace {

// The 27 defined bytes of 0x80-0x9F must agree with the system's iconv table.
TEST(Cp1252, DefinedHighBytesMatchIconv) {
    // Each high byte is converted on its own. When iconv rejects a byte, its conversion state is
    // reset and the byte is skipped, so only bytes that iconv defines are compared.
    iconv_t cd = iconv_open("UTF-8", "WINDOWS-1252");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    int defined = 0;
    for (int b = 0x80; b <= 0xFF; ++b) {
        char in[1] = {static_cast<char>(b)};
        char out[8] = {};
        char* pin = in;
        char* pout = out;
        size_t inleft = 1, outleft = sizeof out;
        if (iconv(cd, &pin, &inleft, &pout, &outleft) == static_cast<size_t>(-1)) {
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            continue;
        }
        ++defined;
        SCOPED_TRACE(b);
        EXPECT_EQ(Cp1252ToUtf8(std::string(1, static_cast<char>(b))), std::string(out, pout));
    }
    iconv_close(cd);
    // The test expects iconv to reject exactly five of the 128 high bytes.
    EXPECT_EQ(defined, 128 - 5);
}

// All 256 bytes survive the round trip. This includes the five that iconv rejects, which map to
// the code points of the same value.
TEST(Cp1252, EveryByteSurvivesARoundTrip) {
    for (int b = 0; b <= 0xFF; ++b) {
        const std::string one(1, static_cast<char>(b));
        SCOPED_TRACE(b);
        EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(one)), one);
    }
    EXPECT_EQ(Cp1252ToUtf8("\x81\x8D\x8F\x90\x9D"), "\u0081\u008D\u008F\u0090\u009D");
}

// Utf8ToCp1252 returns nothing when a character has no byte in the code page or a sequence is cut
// short. The Lossy form puts '?' in that character's place instead.
TEST(Cp1252, CharactersOutsideTheCodePage) {
    EXPECT_EQ(Utf8ToCp1252("a\u4E2Db"), std::nullopt);
    EXPECT_EQ(Utf8ToCp1252Lossy("a\u4E2Db"), "a?b");
    EXPECT_EQ(Utf8ToCp1252("\xC3"), std::nullopt);  // truncated sequence
    EXPECT_EQ(Utf8ToCp1252("\u20AC\u00E9"), "\x80\xE9");
}

// The flag selects big-endian order. A surrogate pair joins into one character, while a lone low
// surrogate or an odd final byte becomes U+FFFD.
TEST(Utf16, BothByteOrdersAndSurrogates) {
    EXPECT_EQ(Utf16ToUtf8(std::string("R\0a\0\xE7\0", 6), false), "Ra\u00E7");
    EXPECT_EQ(Utf16ToUtf8(std::string("\0R\0a\0\xE7", 6), true), "Ra\u00E7");
    EXPECT_EQ(Utf16ToUtf8(std::string("\x3D\xD8\x00\xDE", 4), false), "\U0001F600");
    EXPECT_EQ(Utf16ToUtf8(std::string("\x00\xDE", 2), false), "\uFFFD");
    EXPECT_EQ(Utf16ToUtf8(std::string("A\0B", 3), false), "A\uFFFD");
}

TEST(Text, AsciiLowerLeavesAccentedLettersAlone) {
    EXPECT_EQ(AsciiLower("Event: HANGUP \u00C7\u00C3"), "event: hangup \u00C7\u00C3");
}

// LastChars and DropLastChar count code points, so an accented letter is never split. For example,
// the last 4 of the accented word keep whole two-byte letters.
TEST(Text, CharacterCountsAreCodePoints) {
    struct Case {
        const char* name;
        std::string in;
        std::size_t n;
        std::string last;
    } cases[] = {
        {"shorter", "1234", 8, "1234"},
        {"longer", "5511987654321", 8, "87654321"},
        {"accented", "n\u00FAmero\u00E7\u00E3o1", 4, "\u00E7\u00E3o1"},
        {"empty", "", 8, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LastChars(c.in, c.n), c.last);
    }
    EXPECT_EQ(DropLastChar("100|200|"), "100|200");
    EXPECT_EQ(DropLastChar("fila\u00E7"), "fila");
    EXPECT_EQ(DropLastChar(""), "");
    EXPECT_EQ(CodePointCount("a\u00E7\U0001F600"), 3u);
}

// Input is read as UTF-8 only when all of it is well-formed. Otherwise every byte is read as
// Windows-1252, even bytes that formed valid UTF-8, and the result is always valid UTF-8. A
// leading byte-order mark is removed, and an encoded surrogate counts as malformed.
TEST(Text, Utf8WhenWellFormedElseWindows1252) {
    const struct {
        const char* name;
        std::string bytes, text;
    } cases[] = {
        {"ASCII", "Cobranca", "Cobranca"},
        {"UTF-8", "Cobran\xC3\xA7\x61", "Cobrança"},
        {"Windows-1252", "Cobran\xE7\x61", "Cobrança"},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBF\x43obran\xC3\xA7\x61", "Cobrança"},
        {"mixed: Windows-1252 throughout", "\xC3\xA7 \xE7", "Ã§ ç"},
        {"surrogate", "\xED\xA0\x80", "í\xC2\xA0€"},
        {"cut sequence", "a\xC3", "aÃ"},
        {"four-byte UTF-8", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf8OrCp1252ToUtf8(c.bytes), c.text);
        EXPECT_TRUE(IsUtf8(Utf8OrCp1252ToUtf8(c.bytes)));
    }
}

TEST(Text, ToAsciiUsesOneSubstitutePerCharacter) {
    EXPECT_EQ(ToAscii("se\u00F1h\u20ACa"), "se?h?a");
    EXPECT_EQ(ToAscii("plain"), "plain");
}

// Only ASCII letters are folded. Every match of the pattern is replaced, and a string without one
// comes back unchanged.
TEST(Text, CaseInsensitiveHelpers) {
    EXPECT_TRUE(ContainsIgnoreAsciiCase("Fila 1 - CHAMANDO", "chamando"));
    EXPECT_FALSE(ContainsIgnoreAsciiCase("Fila 1", "chamando"));
    EXPECT_EQ(ReplaceAllIgnoreAsciiCase("x?n=%BINA%&m=%Bina%", "%bina%", "123"), "x?n=123&m=123");
    EXPECT_EQ(ReplaceAllIgnoreAsciiCase("none", "%bina%", "1"), "none");
}

// The whole string must be an optionally signed integer that fits in a long long. Leading spaces,
// a lone sign, trailing letters, decimals and overflow all give nothing.
TEST(Text, WholeNumbers) {
    struct Case {
        const char* in;
        std::optional<long long> value;
    } cases[] = {
        {"0", 0},
        {"123", 123},
        {"-5", -5},
        {"+7", 7},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"12a", std::nullopt},
        {" 12", std::nullopt},
        {"1.5", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(ParseWholeNumber(c.in), c.value);
    }
}

}  // namespace
}  // namespace daduzo::text
