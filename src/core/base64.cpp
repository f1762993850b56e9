/*
 * Converts between bytes and standard Base64 text with "=" padding. Decoding maps each character
 * through a table built at compile time over "+".."z", indexed by the character minus "+".
 * Characters in that range but outside the alphabet give zero bits.
 */
#include "core/base64.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/cipher.h"

namespace daduzo::base64 {

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr char kFirst = '+';
constexpr char kLast = 'z';

// Six-bit values of "+".."z"; the bytes of that range outside the alphabet
// ("=", ":" ... "@", "[" ... "`") stay zero.
constexpr std::array<std::uint8_t, kLast - kFirst + 1> MakeDecodeTable() {
    std::array<std::uint8_t, kLast - kFirst + 1> table{};
    for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
        table[kAlphabet[i] - kFirst] = static_cast<std::uint8_t>(i);
    }
    return table;
}

constexpr auto kDecodeTable = MakeDecodeTable();

std::uint32_t SixBits(char c) {
    return kDecodeTable[c - kFirst];
}

}  // namespace

std::string Decode(std::string_view text) {
    for (char c : text) {
        // The range check runs over the whole text first, so SixBits never indexes outside the
        // table.
        if (c < kFirst || c > kLast) throw Base64Error("Invalid Base64 Character");
    }
    if (text.size() % 4 != 0) throw Base64Error("Invalid Base64 length");
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const std::string_view g = text.substr(i, 4);
        const std::uint32_t v =
            SixBits(g[0]) << 18 | SixBits(g[1]) << 12 | SixBits(g[2]) << 6 | SixBits(g[3]);
        // A "=" reads as zero bits, and padding only limits how many bytes come out. A group with
        // "=" third yields one byte.
        const int bytes = g[2] == '=' ? 1 : g[3] == '=' ? 2 : 3;
        for (int k = 0; k < bytes; ++k) out += static_cast<char>((v >> (16 - 8 * k)) & 0xFF);
    }
    return out;
}

std::string Encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            const auto b = k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u;
            v = v << 8 | b;
        }
        for (std::size_t k = 0; k < 4; ++k) {
            // n input bytes give n+1 characters and the rest are "=". For example, one byte gives
            // two characters followed by "==".
            out += k <= n ? kAlphabet[(v >> (18 - 6 * k)) & 0x3F] : '=';
        }
    }
    return out;
}

}  // namespace daduzo::base64
