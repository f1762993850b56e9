/*
 * Checks key derivation against published and reference vectors, and checks that the 16-byte
 * default key is a prefix of the same derivation. The text cipher is checked both ways: stored
 * values must decrypt to their plaintext and encrypt back to the same text. Stored text is base64
 * over whole 8-byte blocks, and the tests edit it at the byte level to cover accepted oddities and
 * rejected inputs. Base64 errors and cipher errors are told apart by their exception types.
 */
#include "core/cipher.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/base64.h"
#include "data/cipher_vectors.h"

namespace daduzo {
namespace {

// Writes each byte as two lowercase hex digits, high nibble first, so byte 0xE9 becomes "e9". The
// parameter is unsigned char so bytes above 0x7F index the table correctly.
std::string Hex(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Copies the bytes into a zeroed Key16. The input must be at most 16 bytes long, since std::copy
// does no bounds check.
Key16 ToKey(std::string_view bytes) {
    Key16 k{};
    std::copy(bytes.begin(), bytes.end(), k.begin());
    return k;
}

// A second key for the stored vectors that are not under the default key.
const Key16 kOtherKey = ToKey(GeraChave("abc", 16));

TEST(GeraChave, PublishedVectors) {
    EXPECT_EQ(Hex(GeraChave("abc", 16)), "2aa17baa76a4c4cd4b73a5f934b4cc1a");
    EXPECT_EQ(Hex(GeraChave("abcdefghijklmnopqrstuvwxyz", 16)), "89527119e3ca8a0d2a8153095b885fbe");
    EXPECT_EQ(Hex(GeraChave("abcdefghijklmnopqrstuvwxyz", 256).substr(0, 20)),
              "89527119e3ca8a0d2a8153095b885fbe8de41b41");
}

// Every byte of the 256-byte result, for phrases that end exactly on a mixing
// (8 bytes) or span many, against the reference implementation.
TEST(GeraChave, MatchesTheReferenceImplementation) {
    for (const auto& v : cipher_vectors::kKeys) {
        SCOPED_TRACE(Hex(v.phrase.substr(0, 32)) + " size " + std::to_string(v.size));
        EXPECT_EQ(Hex(GeraChave(v.phrase, v.size)), Hex(v.key));
    }
}

// Size 0 yields an empty string, and any size above 256 gives the 256-byte result. Every shorter
// result is a prefix of it, and DefaultKey is its first 16 bytes.
TEST(GeraChave, SizeIsCappedAndShorterResultsArePrefixes) {
    EXPECT_EQ(GeraChave("kmp#$%580", 0), "");
    EXPECT_EQ(GeraChave("kmp#$%580", 1000), GeraChave("kmp#$%580", 256));
    EXPECT_EQ(GeraChave("kmp#$%580", 16), GeraChave("kmp#$%580", 256).substr(0, 16));
    const Key16 key = DefaultKey();
    EXPECT_EQ(std::string(key.begin(), key.end()), GeraChave("kmp#$%580", 16));
}

// Checking both directions also shows that encryption is deterministic for a given key and text.
TEST(DecifraTexto, ValuesFromTheReferenceImplementation) {
    for (const auto& v : cipher_vectors::kStored) {
        SCOPED_TRACE(v.stored);
        const Key16 key = v.default_key ? DefaultKey() : kOtherKey;
        EXPECT_EQ(Hex(DecifraTexto(v.stored, key)), Hex(v.plain));
        EXPECT_EQ(EncifraTexto(v.plain, key), v.stored);
    }
}

// The fixed seed 7 makes the random texts the same on every run. The size formula counts one
// count-carrying block more than whole blocks, then base64 length. For n=5 that is 1 block, 8
// bytes, (8+2)/3*4 = 12 characters. For n=8 it is 2 blocks, 16 bytes, 24 characters.
TEST(DecifraTexto, RoundTripsEverySingleByteText) {
    std::mt19937 rng(7);
    for (std::size_t n = 0; n <= 40; ++n) {
        std::string plain(n, '\0');
        for (char& c : plain) c = static_cast<char>(rng() & 0xFF);
        SCOPED_TRACE(Hex(plain));
        const std::string stored = EncifraTexto(plain, DefaultKey());
        const std::size_t blocks = n / 8 + 1;
        EXPECT_EQ(stored.size(), (blocks * 8 + 2) / 3 * 4);
        EXPECT_EQ(DecifraTexto(stored, DefaultKey()), plain);
    }
}

// A stored value edited at the byte level: decode, change, encode again.
std::string Tampered(std::string_view stored, std::size_t at, char flip, std::string_view tail) {
    // XORs one byte and appends a tail, then re-encodes. A flip of 0 changes nothing, so only the
    // tail matters.
    std::string data = base64::Decode(stored);
    data[at] ^= flip;
    data += tail;
    return base64::Encode(data);
}

// Trailing bytes short of a whole block are ignored. A count byte of exactly 8 returns the whole
// block, count byte included.
TEST(DecifraTexto, OddButAcceptedStoredValues) {
    const Key16 key = DefaultKey();
    const std::string empty = EncifraTexto("", key);
    const std::string admin = EncifraTexto("admin", key);
    struct Case {
        const char* name;
        std::string stored;
        std::string plain;
    } cases[] = {
        {"empty plaintext is one block", empty, ""},
        {"bytes after the last whole block", Tampered(admin, 0, 0, "xyz"), "admin"},
        {"seven stray bytes", Tampered(admin, 0, 0, "1234567"), "admin"},
        {"count byte of 8 takes the whole block", Tampered(empty, 7, 8, ""),
         std::string("\0\0\0\0\0\0\0\x08", 8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecifraTexto(c.stored, key), c.plain);
    }
}

// The base64 flag says which exception type is expected, and a case caught by the other handler
// fails its EXPECT.
TEST(DecifraTexto, Failures) {
    const Key16 key = DefaultKey();
    const std::string admin = EncifraTexto("admin", key);
    struct Case {
        const char* name;
        std::string stored;
        std::string message;
        bool base64;
    } cases[] = {
        {"empty text", "", "Invalid file format", false},
        {"fewer than 8 bytes", "QUJDREVGRw==", "Invalid file format", false},
        {"count byte above 8", Tampered(EncifraTexto("", key), 7, 9, ""), "Invalid file format",
         false},
        {"trailing CR LF", admin + "\r\n", "Invalid Base64 Character", true},
        {"trailing LF", admin + "\n", "Invalid Base64 Character", true},
        {"space inside", admin.substr(0, 4) + " " + admin.substr(4), "Invalid Base64 Character",
         true},
        {"byte above z", admin.substr(0, 8) + "{", "Invalid Base64 Character", true},
        {"accented letter", std::string("\xE9") + admin.substr(1), "Invalid Base64 Character",
         true},
        {"length not a multiple of 4", admin.substr(0, admin.size() - 1), "Invalid Base64 length",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            DecifraTexto(c.stored, key);
            // Reached only when DecifraTexto returns instead of throwing.
            ADD_FAILURE() << "no error";
        } catch (const Base64Error& e) {
            EXPECT_TRUE(c.base64);
            EXPECT_STREQ(e.what(), c.message.c_str());
        } catch (const ECipherException& e) {
            EXPECT_FALSE(c.base64);
            EXPECT_STREQ(e.what(), c.message.c_str());
        }
    }
}

// The decoder tolerates padding mid-text and bytes outside the alphabet rather than throwing. The
// encoder pads to a multiple of 4 and maps empty input to empty output.
TEST(Base64, LenientGroupsDecodeWithoutFailing) {
    struct Case {
        const char* name;
        std::string text;
        std::string bytes;
    } cases[] = {
        {"padding in the middle", "QQ==QUJD", "AABC"},
        {"third = wins over fourth", "QUI=QQ=x", "ABA"},
        {"non-alphabet bytes are zero bits", "Q:@`", std::string("@\0\0", 3)},
        {"all three sizes", "QUJDRA==", "ABCD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Hex(base64::Decode(c.text)), Hex(c.bytes));
    }
    EXPECT_EQ(base64::Encode("ABCD"), "QUJDRA==");
    EXPECT_EQ(base64::Encode(""), "");
}

}  // namespace
}  // namespace daduzo
