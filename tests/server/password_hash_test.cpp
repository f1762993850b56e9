/*
 * Checks HashPassword and VerifyPassword. A hash starts with "$y$", gets a fresh salt on each
 * call, never holds the plain text, and only the exact password verifies. Malformed hashes never
 * match, and NUL bytes in a password make verification fail and make hashing throw
 * invalid_argument.
 */
#include "server/password_hash.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace daduzo::server {
namespace {

TEST(PasswordHash, IsSaltedYescryptThatOnlyTheSamePasswordMatches) {
    const std::string hash = HashPassword("s3nh@+x");
    EXPECT_TRUE(hash.starts_with("$y$")) << hash;
    EXPECT_EQ(hash.find("s3nh@+x"), std::string::npos);
    EXPECT_NE(HashPassword("s3nh@+x"), hash);  // a fresh salt each time
    EXPECT_TRUE(VerifyPassword("s3nh@+x", hash));
    // Other case, one character fewer, one more, empty, and a leading space.
    for (const char* wrong : {"s3nh@+X", "s3nh@+", "s3nh@+xx", "", " s3nh@+x"}) {
        EXPECT_FALSE(VerifyPassword(wrong, hash)) << wrong;
    }
}

TEST(PasswordHash, MalformedHashesAndNulBytesNeverMatch) {
    const std::string hash = HashPassword("abc");
    for (const std::string& bad :
         std::vector<std::string>{"", "*", "abc", "$y$", "$y$j9T$", "$1$x$", "!" + hash}) {
        EXPECT_FALSE(VerifyPassword("abc", bad)) << bad;
    }
    // crypt reads up to the NUL: "abc\0def" must not pass for "abc".
    EXPECT_FALSE(VerifyPassword(std::string("abc\0def", 7), hash));
    EXPECT_THROW(HashPassword(std::string("abc\0def", 7)), std::invalid_argument);
}

}  // namespace
}  // namespace daduzo::server
