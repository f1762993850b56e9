#include "server/password_hash.h"

#include <crypt.h>

#include <memory>
#include <stdexcept>

namespace daduzo::server {

namespace {

// crypt_rn's working area is 32 KiB: on the heap, one per call, so that calls
// on several threads never share it.
std::string Crypt(const std::string& phrase, const std::string& setting) {
    const auto data = std::make_unique<crypt_data>();
    const char* out = crypt_rn(phrase.c_str(), setting.c_str(), data.get(), sizeof(crypt_data));
    // libxcrypt marks a failure with a string starting "*", never a valid hash.
    if (out == nullptr || out[0] == '*') return {};
    return out;
}

bool SameInConstantTime(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;  // the length of a hash is no secret
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return diff == 0;
}

}  // namespace

std::string HashPassword(std::string_view password) {
    if (password.find('\0') != std::string_view::npos) {
        throw std::invalid_argument("a password cannot hold a NUL byte");
    }
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    // Count 0 is libxcrypt's default cost; no random bytes given: it reads the
    // system's random source itself.
    if (crypt_gensalt_rn("$y$", 0, nullptr, 0, setting, sizeof setting) == nullptr) {
        throw std::runtime_error("cannot make a password salt (no system randomness)");
    }
    std::string hash = Crypt(std::string(password), setting);
    if (hash.empty()) throw std::runtime_error("cannot hash the password");
    return hash;
}

bool VerifyPassword(std::string_view password, const std::string& hash) {
    const bool has_nul = password.find('\0') != std::string_view::npos;
    const std::string computed = Crypt(std::string(password), hash);
    return !computed.empty() && !has_nul && SameInConstantTime(computed, hash);
}

}  // namespace daduzo::server
