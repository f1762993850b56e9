#pragma once

#include <string>
#include <string_view>

// Agents' passwords as salted slow hashes: yescrypt through libxcrypt, the
// hash and format of the system's own /etc/shadow ("$y$..."), at libxcrypt's
// default cost. Thread-safe; each call takes tens of milliseconds and about
// 16 MiB while it runs.
namespace daduzo::server {

// A fresh random salt each time. Throws std::runtime_error when the system
// cannot give one. A password holding a NUL byte is refused (the hash would
// stop there) with std::invalid_argument.
std::string HashPassword(std::string_view password);

// Whether `password` gives `hash`, compared in constant time. False for a
// malformed hash or a password holding a NUL byte, after the same work.
bool VerifyPassword(std::string_view password, const std::string& hash);

}  // namespace daduzo::server
