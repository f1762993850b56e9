#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/agent_state.h"
#include "core/errors.h"

// The cipher of the AMI credentials stored in config.ini. Stored values only
// decipher under exactly these algorithms, so they are reproduced bit for bit;
// the 8-byte block function is Blowfish-shaped but is not Blowfish, and a
// library Blowfish gives other results. Pure functions, callable from any thread.
//
// This is obfuscation, not protection: the key derives from a constant built
// into the program, so anyone with the program can read a stored value.
namespace daduzo {

// The stored value decodes to fewer than 8 bytes, or its last block claims
// more than 8 bytes of text: "Invalid file format".
class ECipherException : public Error {
  public:
    using Error::Error;
};

// The stored value is not Base64 as the cipher reads it.
class Base64Error : public Error {
  public:
    using Error::Error;
};

// The digest of `phrase`, min(size, 256) bytes long.
std::string GeraChave(std::string_view phrase, std::size_t size);

// The program's key, GeraChave("kmp#$%580", 16).
Key16 DefaultKey();

// Deciphers a stored value (single-byte text) to its single-byte plaintext.
// Throws Base64Error "Invalid Base64 Character" for a byte outside "+".."z"
// (spaces and line breaks included), Base64Error "Invalid Base64 length" when
// the length is not a multiple of 4, and ECipherException "Invalid file format"
// when fewer than 8 bytes decode or the last block's count byte is above 8.
std::string DecifraTexto(std::string_view text, const Key16& key);

// The stored form of a single-byte plaintext: Base64 without line breaks.
std::string EncifraTexto(std::string_view plain, const Key16& key);

}  // namespace daduzo
