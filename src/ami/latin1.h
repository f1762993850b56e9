#pragma once

#include <optional>
#include <string>
#include <string_view>

// The AMI link receives one character per byte (ISO 8859-1); the core keeps
// UTF-8. These convert between the two.
namespace daduzo::latin1 {

// Never fails: every byte is a character of its own.
std::string ToUtf8(std::string_view latin1);

// nullopt when the text is not UTF-8 or holds a character above U+00FF.
std::optional<std::string> FromUtf8(std::string_view utf8);

}  // namespace daduzo::latin1
