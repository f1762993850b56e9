/*
 * Checks LoadAmiSecret, which reads the AMI secret from the first line of a file when a path is
 * given and from the environment value only when the path is empty. A file that group or others
 * may read or write, an empty file, a missing file, or an empty path with no environment value is
 * refused with a runtime_error. A file path wins over the environment, and a missing file is not
 * replaced by it.
 */
#include "server/ami_secret.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "server_files.h"

namespace daduzo::server {
namespace {

TEST(AmiSecret, ComesFromAPrivateFileOrTheEnvironment) {
    testing::TempFolder folder;
    struct Case {
        const char* name;
        const char* content;  // nullptr: no file
        mode_t mode;
        const char* environment;
        const char* secret;  // nullptr: refused
        const char* message_part;
    };
    const Case cases[] = {
        {"private", "s3cr3t\n", 0600, "from-env", "s3cr3t", ""},
        {"read only", "s3cr3t\r\nsecond line", 0400, nullptr, "s3cr3t", ""},
        {"group may read", "s3cr3t\n", 0640, nullptr, nullptr, "chmod 600"},
        {"others may read", "s3cr3t\n", 0604, nullptr, nullptr, "chmod 600"},
        {"group may write", "s3cr3t\n", 0620, nullptr, nullptr, "chmod 600"},
        {"empty", "\n", 0600, "from-env", nullptr, "is empty"},
        {"missing", nullptr, 0, "from-env", nullptr, "cannot read the AMI secret file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File(c.name);
        // chmod runs after the file is written because ofstream creates it with the default mode.
        if (c.content) {
            std::ofstream(path) << c.content;
            ::chmod(path.c_str(), c.mode);
        }
        try {
            // "<refused>" never equals a real secret, so a refused case that returns normally
            // fails here. A throw in a case that expects a secret fails the null check in the
            // handler.
            EXPECT_EQ(LoadAmiSecret(path, c.environment), c.secret ? c.secret : "<refused>");
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(c.secret, nullptr) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
        }
    }
    // An empty path falls back to the environment; a null or empty value there is refused too.
    EXPECT_EQ(LoadAmiSecret("", "from-env"), "from-env");
    EXPECT_THROW(LoadAmiSecret("", nullptr), std::runtime_error);
    EXPECT_THROW(LoadAmiSecret("", ""), std::runtime_error);
}

}  // namespace
}  // namespace daduzo::server
