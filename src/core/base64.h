#pragma once

#include <string>
#include <string_view>

// The Base64 step of the credential cipher (core/cipher.h). Pure functions.
namespace daduzo::base64 {

// Standard alphabet with "=" padding. Accepts what stored credentials have
// always been read with: every byte must lie in "+".."z" (else Base64Error
// "Invalid Base64 Character"); bytes in that range outside the alphabet count
// as zero bits; a group whose third byte is "=" gives one byte, whose fourth
// is "=" two, any other three. A length that is not a multiple of 4 throws
// Base64Error "Invalid Base64 length".
std::string Decode(std::string_view text);

// Standard Base64 with "=" padding, no line breaks.
std::string Encode(std::string_view bytes);

}  // namespace daduzo::base64
