#include "core/cipher.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/base64.h"

namespace daduzo {

namespace {

using Word = std::uint32_t;

// The first 256 bytes of pi's hexadecimal fraction. They start the digest's
// buffer, and their first 72 bytes, read big-endian, are Blowfish's P-array.
constexpr std::array<std::uint8_t, 256> kPiFraction = {
    0x24, 0x3F, 0x6A, 0x88, 0x85, 0xA3, 0x08, 0xD3, 0x13, 0x19, 0x8A, 0x2E, 0x03, 0x70, 0x73, 0x44,
    0xA4, 0x09, 0x38, 0x22, 0x29, 0x9F, 0x31, 0xD0, 0x08, 0x2E, 0xFA, 0x98, 0xEC, 0x4E, 0x6C, 0x89,
    0x45, 0x28, 0x21, 0xE6, 0x38, 0xD0, 0x13, 0x77, 0xBE, 0x54, 0x66, 0xCF, 0x34, 0xE9, 0x0C, 0x6C,
    0xC0, 0xAC, 0x29, 0xB7, 0xC9, 0x7C, 0x50, 0xDD, 0x3F, 0x84, 0xD5, 0xB5, 0xB5, 0x47, 0x09, 0x17,
    0x92, 0x16, 0xD5, 0xD9, 0x89, 0x79, 0xFB, 0x1B, 0xD1, 0x31, 0x0B, 0xA6, 0x98, 0xDF, 0xB5, 0xAC,
    0x2F, 0xFD, 0x72, 0xDB, 0xD0, 0x1A, 0xDF, 0xB7, 0xB8, 0xE1, 0xAF, 0xED, 0x6A, 0x26, 0x7E, 0x96,
    0xBA, 0x7C, 0x90, 0x45, 0xF1, 0x2C, 0x7F, 0x99, 0x24, 0xA1, 0x99, 0x47, 0xB3, 0x91, 0x6C, 0xF7,
    0x08, 0x01, 0xF2, 0xE2, 0x85, 0x8E, 0xFC, 0x16, 0x63, 0x69, 0x20, 0xD8, 0x71, 0x57, 0x4E, 0x69,
    0xA4, 0x58, 0xFE, 0xA3, 0xF4, 0x93, 0x3D, 0x7E, 0x0D, 0x95, 0x74, 0x8F, 0x72, 0x8E, 0xB6, 0x58,
    0x71, 0x8B, 0xCD, 0x58, 0x82, 0x15, 0x4A, 0xEE, 0x7B, 0x54, 0xA4, 0x1D, 0xC2, 0x5A, 0x59, 0xB5,
    0x9C, 0x30, 0xD5, 0x39, 0x2A, 0xF2, 0x60, 0x13, 0xC5, 0xD1, 0xB0, 0x23, 0x28, 0x60, 0x85, 0xF0,
    0xCA, 0x41, 0x79, 0x18, 0xB8, 0xDB, 0x38, 0xEF, 0x8E, 0x79, 0xDC, 0xB0, 0x60, 0x3A, 0x18, 0x0E,
    0x6C, 0x9E, 0x0E, 0x8B, 0xB0, 0x1E, 0x8A, 0x3E, 0xD7, 0x15, 0x77, 0xC1, 0xBD, 0x31, 0x4B, 0x27,
    0x78, 0xAF, 0x2F, 0xDA, 0x55, 0x60, 0x5C, 0x60, 0xE6, 0x55, 0x25, 0xF3, 0xAA, 0x55, 0xAB, 0x94,
    0x57, 0x48, 0x98, 0x62, 0x63, 0xE8, 0x14, 0x40, 0x55, 0xCA, 0x39, 0x6A, 0x2A, 0xAB, 0x10, 0xB6,
    0xB4, 0xCC, 0x5C, 0x34, 0x11, 0x41, 0xE8, 0xCE, 0xA1, 0x54, 0x86, 0xAF, 0x7C, 0x72, 0xE9, 0x93,
};

Word LoadLE(const std::uint8_t* p) {
    return Word{p[0]} | Word{p[1]} << 8 | Word{p[2]} << 16 | Word{p[3]} << 24;
}

Word LoadBE(const std::uint8_t* p) {
    return Word{p[0]} << 24 | Word{p[1]} << 16 | Word{p[2]} << 8 | Word{p[3]};
}

void StoreLE(std::uint8_t* p, Word w) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(w >> (8 * i));
}

// The mixing pass shared by the digest and the 128-bit cipher. Step 7 shifts
// d, not c; that is how stored keys were made, so it stays.
// clang-format off
void Mix(Word& a, Word& b, Word& c, Word& d) {
    a += d; d += a; a ^= a >> 7;
    b += a; a += b; b ^= b << 13;
    c += b; b += c; c ^= c >> 17;
    d += c; c += d; d ^= d << 9;
    a += d; d += a; a ^= a >> 3;
    b += a; a += b; b ^= b << 7;
    c += b; b += c; c ^= d >> 15;
    d += c; c += d; d ^= d << 11;
}
// clang-format on

using KeyWords = std::array<Word, 4>;

// The 128-bit block cipher the digest finishes with.
class Cipher128 {
  public:
    Cipher128(const KeyWords& k, int rounds) : rounds_(std::clamp(rounds, 4, 16)) {
        constexpr Word kTweaks[4] = {0x55555555, 0xAAAAAAAA, 0x33333333, 0xCCCCCCCC};
        for (int i = 0; i < 4; ++i) {
            const Word t = kTweaks[i];
            std::array<Word, 8> s = {k[0], t, k[1], t, k[2], t, k[3], t};
            for (int n = 0; n < 8; ++n) IsaacMix(s);
            std::copy(s.begin(), s.end(), w_.begin() + 8 * i);
        }
    }

    void Encipher(std::uint8_t* block) const {
        Word l0 = LoadLE(block), l1 = LoadLE(block + 4);
        Word r0 = LoadLE(block + 8), r1 = LoadLE(block + 12);
        for (int r = 0; r < rounds_; ++r) {
            Word a = l0, b = w_[2 * r], c = l1, d = w_[2 * r + 1];
            Mix(a, b, c, d);
            Mix(c, d, a, b);
            const Word t0 = c ^ d ^ r0, t1 = a ^ b ^ r1;
            r0 = l0;
            r1 = l1;
            l0 = t0;
            l1 = t1;
        }
        StoreLE(block, r0);
        StoreLE(block + 4, r1);
        StoreLE(block + 8, l0);
        StoreLE(block + 12, l1);
    }

  private:
    // The mix step of the ISAAC random-number generator.
    // clang-format off
    static void IsaacMix(std::array<Word, 8>& s) {
        auto& [a, b, c, d, e, f, g, h] = s;
        a ^= b << 11; d += a; b += c;
        b ^= c >> 2;  e += b; c += d;
        c ^= d << 8;  f += c; d += e;
        d ^= e >> 16; g += d; e += f;
        e ^= f << 10; h += e; f += g;
        f ^= g >> 4;  a += f; g += h;
        g ^= h << 8;  b += g; h += a;
        h ^= a >> 9;  c += h; a += b;
    }
    // clang-format on

    int rounds_;
    std::array<Word, 32> w_{};
};

// The digest state of GeraChave.
class Digest {
  public:
    void Absorb(std::uint8_t c) {
        buffer_[p_] ^= c;
        p_ = (p_ + 1) % buffer_.size();
        k_[q_ / 4] ^= Word{c} << (8 * (q_ % 4));
        if (++q_ == 8) {
            Word a = k_[3], b = k_[2], c2 = k_[1], d = k_[0];
            for (int n = 0; n < 4; ++n) Mix(a, b, c2, d);
            k_ = {a, b, c2, d};
            q_ = 0;
        }
    }

    std::array<std::uint8_t, 256> Finish() {
        constexpr std::uint8_t kPadding[8] = {1, 0, 0, 0, 0, 0, 0, 0};
        for (std::size_t i = 0, n = 8 - q_; i < n; ++i) Absorb(kPadding[i]);
        const Cipher128 cipher(k_, 8);
        for (std::size_t i = 0; i < buffer_.size(); i += 16) cipher.Encipher(&buffer_[i]);
        return buffer_;
    }

  private:
    std::size_t p_ = 0;
    std::array<std::uint8_t, 256> buffer_ = kPiFraction;
    std::size_t q_ = 0;
    KeyWords k_ = {0x55555555, 0x55555555, 0x55555555, 0x55555555};
};

// The 8-byte block function. Its round function F reads only the block's
// entry bytes, so each F term enters an even number of times and cancels:
// both directions come down to XOR-ing the halves with the XOR of the even and
// of the odd P entries. The S-boxes therefore never touch a result, and their
// set-up is left out.
class Block8 {
  public:
    explicit Block8(const Key16& key) {
        std::array<Word, 18> p{};
        for (std::size_t i = 0; i < p.size(); ++i) {
            p[i] = LoadBE(&kPiFraction[4 * i]) ^ LoadBE(&key[(4 * i) % key.size()]);
        }
        Word l = 0, r = 0;
        for (std::size_t i = 0; i < p.size(); i += 2) {
            l ^= XorOf(p, 0);
            r ^= XorOf(p, 1);
            p[i] = l;
            p[i + 1] = r;
        }
        even_ = XorOf(p, 0);
        odd_ = XorOf(p, 1);
    }

    // Enciphering and deciphering are the same operation.
    void Apply(std::uint8_t* block) const {
        StoreLE(block, LoadLE(block) ^ even_);
        StoreLE(block + 4, LoadLE(block + 4) ^ odd_);
    }

  private:
    static Word XorOf(const std::array<Word, 18>& p, std::size_t first) {
        Word x = 0;
        for (std::size_t i = first; i < p.size(); i += 2) x ^= p[i];
        return x;
    }

    Word even_ = 0, odd_ = 0;
};

std::uint8_t* Bytes(std::string& s, std::size_t at) {
    return reinterpret_cast<std::uint8_t*>(s.data() + at);
}

}  // namespace

std::string GeraChave(std::string_view phrase, std::size_t size) {
    Digest digest;
    for (char c : phrase) digest.Absorb(static_cast<std::uint8_t>(c));
    const auto buffer = digest.Finish();
    return std::string(buffer.begin(), buffer.begin() + std::min(size, buffer.size()));
}

Key16 DefaultKey() {
    static const Key16 key = [] {
        const std::string bytes = GeraChave("kmp#$%580", 16);
        Key16 k{};
        std::copy(bytes.begin(), bytes.end(), k.begin());
        return k;
    }();
    return key;
}

std::string DecifraTexto(std::string_view text, const Key16& key) {
    const Block8 cipher(key);
    std::string data = base64::Decode(text);
    if (data.size() < 8) throw ECipherException("Invalid file format");
    data.resize(data.size() / 8 * 8);
    for (std::size_t i = 0; i < data.size(); i += 8) cipher.Apply(Bytes(data, i));
    const auto count = static_cast<std::uint8_t>(data.back());
    // The stored form never says more than 7; 8 still fits the block.
    if (count > 8) throw ECipherException("Invalid file format");
    data.resize(data.size() - 8 + count);
    return data;
}

std::string EncifraTexto(std::string_view plain, const Key16& key) {
    const Block8 cipher(key);
    const std::size_t rest = plain.size() % 8;
    std::string data(plain);
    data.append(7 - rest, '\0');
    data += static_cast<char>(rest);
    for (std::size_t i = 0; i < data.size(); i += 8) cipher.Apply(Bytes(data, i));
    return base64::Encode(data);
}

}  // namespace daduzo
