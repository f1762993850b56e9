#!/usr/bin/env python3
"""A second, independent implementation of the credential cipher.

It computes pi's hexadecimal digits itself and runs the 8-byte block
function the long way (S-boxes, F terms, full S-box set-up), where the C++
code uses a 256-byte table and the XOR shortcut. Its vectors, written to
cipher_vectors.h, are what the C++ tests must reproduce.

    cipher_reference.py            rewrite cipher_vectors.h next to this file
    cipher_reference.py --check    exit 1 unless cipher_vectors.h is current
"""
import base64
import random
import sys
from pathlib import Path

M32 = 0xFFFFFFFF


def pi_hex_fraction(digits):
    """The first `digits` hexadecimal digits of pi's fraction (Machin's formula)."""
    def arctan_inv(x, one):
        total = term = one // x
        n, sign = 1, 1
        while term:
            term //= x * x
            n += 2
            sign = -sign
            total += sign * (term // n)
        return total

    guard = 16
    one = 1 << (4 * (digits + guard))
    pi = 16 * arctan_inv(5, one) - 4 * arctan_inv(239, one)
    return format((pi - 3 * one) >> (4 * guard), "0%dx" % digits)


PI_HEX = pi_hex_fraction(8 * (18 + 4 * 256))
PI_WORDS = [int(PI_HEX[8 * i:8 * i + 8], 16) for i in range(18 + 4 * 256)]
PI_BYTES = bytes.fromhex(PI_HEX[:512])


def le_words(b):
    return [int.from_bytes(b[i:i + 4], "little") for i in range(0, len(b), 4)]


def le_bytes(words):
    return b"".join(w.to_bytes(4, "little") for w in words)


def mix(a, b, c, d):
    a = (a + d) & M32; d = (d + a) & M32; a ^= a >> 7
    b = (b + a) & M32; a = (a + b) & M32; b ^= (b << 13) & M32
    c = (c + b) & M32; b = (b + c) & M32; c ^= c >> 17
    d = (d + c) & M32; c = (c + d) & M32; d ^= (d << 9) & M32
    a = (a + d) & M32; d = (d + a) & M32; a ^= a >> 3
    b = (b + a) & M32; a = (a + b) & M32; b ^= (b << 7) & M32
    c = (c + b) & M32; b = (b + c) & M32; c ^= d >> 15
    d = (d + c) & M32; c = (c + d) & M32; d ^= (d << 11) & M32
    return a, b, c, d


def subkeys128(k):
    w = []
    for t in (0x55555555, 0xAAAAAAAA, 0x33333333, 0xCCCCCCCC):
        a, b, c, d, e, f, g, h = k[0], t, k[1], t, k[2], t, k[3], t
        for _ in range(8):
            a ^= (b << 11) & M32; d = (d + a) & M32; b = (b + c) & M32
            b ^= c >> 2; e = (e + b) & M32; c = (c + d) & M32
            c ^= (d << 8) & M32; f = (f + c) & M32; d = (d + e) & M32
            d ^= e >> 16; g = (g + d) & M32; e = (e + f) & M32
            e ^= (f << 10) & M32; h = (h + e) & M32; f = (f + g) & M32
            f ^= g >> 4; a = (a + f) & M32; g = (g + h) & M32
            g ^= (h << 8) & M32; b = (b + g) & M32; h = (h + a) & M32
            h ^= a >> 9; c = (c + h) & M32; a = (a + b) & M32
        w += [a, b, c, d, e, f, g, h]
    return w


def encipher128(w, rounds, block):
    x = le_words(block)
    l0, l1, r0, r1 = x
    for r in range(rounds):
        a, b, c, d = mix(l0, w[2 * r], l1, w[2 * r + 1])
        a, b, c, d = mix(c, d, a, b)
        t0, t1 = a ^ b ^ r0, c ^ d ^ r1
        r0, r1, l0, l1 = l0, l1, t0, t1
    return le_bytes([r0, r1, l0, l1])


def gera_chave(phrase, size):
    buf = bytearray(PI_BYTES)
    key = [0x55555555] * 4
    state = {"p": 0, "q": 0}

    def absorb(c):
        buf[state["p"]] ^= c
        state["p"] = (state["p"] + 1) % 256
        q = state["q"]
        key[q // 4] ^= c << (8 * (q % 4))
        state["q"] = q + 1
        if state["q"] == 8:
            a, b, c_, d = key[3], key[2], key[1], key[0]
            for _ in range(4):
                a, b, c_, d = mix(a, b, c_, d)
            key[:] = [a, b, c_, d]
            state["q"] = 0

    for c in phrase:
        absorb(c)
    for c in bytes([1, 0, 0, 0, 0, 0, 0, 0])[:8 - state["q"]]:
        absorb(c)
    w = subkeys128(key)
    out = b"".join(encipher128(w, 8, bytes(buf[i:i + 16])) for i in range(0, 256, 16))
    return out[:min(256, size)]


class Block8:
    """The Blowfish-shaped function, computed round by round."""

    def __init__(self, key16):
        self.p = PI_WORDS[:18]
        self.s = [PI_WORDS[18 + 256 * i:18 + 256 * (i + 1)] for i in range(4)]
        for i in range(18):
            j = (4 * i) % 16
            self.p[i] ^= int.from_bytes(key16[j:j + 4], "big")
        block = bytes(8)
        slots = [(self.p, i) for i in range(18)]
        slots += [(box, i) for box in self.s for i in range(256)]
        for n in range(0, len(slots), 2):
            block = self.encipher(block)
            (t0, i0), (t1, i1) = slots[n], slots[n + 1]
            t0[i0], t1[i1] = le_words(block)

    def f(self, x):
        s = self.s
        return (((s[0][x[3]] + s[1][x[2]]) & M32) ^ s[2][x[1]]) + s[3][x[0]] & M32

    def encipher(self, block):
        l, r = le_words(block)
        a, b = block[0:4], block[4:8]
        l ^= self.p[0]
        for i in range(1, 16, 2):
            r ^= self.p[i] ^ self.f(a)
            l ^= self.p[i + 1] ^ self.f(b)
        r ^= self.p[17]
        return le_bytes([l, r])

    def decipher(self, block):
        l, r = le_words(block)
        a, b = block[0:4], block[4:8]
        r ^= self.p[17]
        for i in range(16, 1, -2):
            l ^= self.p[i] ^ self.f(b)
            r ^= self.p[i - 1] ^ self.f(a)
        l ^= self.p[0]
        return le_bytes([l, r])


def encifra(plain, key16):
    bf = Block8(key16)
    whole = len(plain) // 8 * 8
    rest = plain[whole:]
    last = rest + bytes(7 - len(rest)) + bytes([len(rest)])
    blocks = [plain[i:i + 8] for i in range(0, whole, 8)] + [last]
    return base64.b64encode(b"".join(bf.encipher(b) for b in blocks)).decode("ascii")


def decifra(stored, key16):
    bf = Block8(key16)
    data = base64.b64decode(stored, validate=True)
    blocks = [bf.decipher(data[i:i + 8]) for i in range(0, len(data) // 8 * 8, 8)]
    n = blocks[-1][7]
    return b"".join(blocks[:-1]) + blocks[-1][:n]


def c_bytes(b):
    return '"' + "".join("\\x%02x" % c for c in b) + '"'


def render():
    default_key = gera_chave(b"kmp#$%580", 16)
    other_key = gera_chave(b"abc", 16)
    rng = random.Random(1252)
    plains = [b"", b"admin", b"daduzo", b"S3nh@!2024", b"12345678",
              "Jo\u00e3o \u20ac \u00e7\u00e3o".encode("cp1252"), bytes(range(256))[:40]]
    plains += [bytes(rng.randrange(256) for _ in range(n)) for n in range(41)]
    # The long byte strings are laid out by this script, not by clang-format.
    lines = ["// Generated by cipher_reference.py from its own implementation; do not edit.",
             "// clang-format off", "#pragma once", "", "#include <cstddef>", "#include <string_view>", "",
             "namespace daduzo::cipher_vectors {", "",
             "struct KeyVector {", "    std::string_view phrase;", "    std::size_t size;",
             "    std::string_view key;", "};", "",
             "struct StoredVector {", "    bool default_key;  // else GeraChave(\"abc\", 16)",
             "    std::string_view plain;", "    std::string_view stored;", "};", "",
             "inline constexpr KeyVector kKeys[] = {"]
    phrases = [b"", b"abc", b"abcdefgh", b"kmp#$%580", b"abcdefghijklmnopqrstuvwxyz",
               bytes(range(256)) * 2]
    for phrase in phrases:
        for size in (16, 256):
            k = gera_chave(phrase, size)
            lines.append("    {std::string_view(%s, %d), %d, std::string_view(%s, %d)},"
                         % (c_bytes(phrase), len(phrase), size, c_bytes(k), len(k)))
    lines += ["};", "", "inline constexpr StoredVector kStored[] = {"]
    for i, plain in enumerate(plains):
        use_default = i % 5 != 4
        key = default_key if use_default else other_key
        stored = encifra(plain, key)
        assert decifra(stored, key) == plain
        lines.append('    {%s, std::string_view(%s, %d), "%s"},'
                     % ("true" if use_default else "false", c_bytes(plain), len(plain), stored))
    lines += ["};", "", "}  // namespace daduzo::cipher_vectors", "// clang-format on", ""]
    return "\n".join(lines)


def main():
    assert gera_chave(b"abc", 16).hex() == "2aa17baa76a4c4cd4b73a5f934b4cc1a"
    az = gera_chave(b"abcdefghijklmnopqrstuvwxyz", 256)
    assert az[:20].hex() == "89527119e3ca8a0d2a8153095b885fbe8de41b41"
    target = Path(__file__).with_name("cipher_vectors.h")
    text = render()
    if sys.argv[1:] == ["--check"]:
        if target.read_text() != text:
            sys.exit("cipher_vectors.h differs from what cipher_reference.py produces")
        return
    target.write_text(text)


if __name__ == "__main__":
    main()
