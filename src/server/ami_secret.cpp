/*
 * Loads the AMI login secret from a private file or from an environment value. ReadPrivateFile
 * opens the file without following a symlink, checks its type and mode on the open descriptor, and
 * only then reads it. LoadAmiSecret uses the file when one is named and refuses an empty result.
 */
#include "server/ami_secret.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace daduzo::server {

namespace {

// Read through the descriptor its mode was checked on, so that the file
// cannot be swapped in between.
std::string ReadPrivateFile(const std::string& file) {
    // With O_NOFOLLOW, the open fails when the last path component is a symlink.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        throw std::runtime_error("cannot read the AMI secret file " + file + ": " +
                                 std::strerror(errno));
    }
    struct stat st {};
    std::string text;
    const bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok && (st.st_mode & 077) == 0) {
        char buf[4096];
        ssize_t n = 0;
        // Stops once 64 KiB or more has been read; only the first line is kept anyway.
        while (text.size() < 64 * 1024 && (n = ::read(fd, buf, sizeof buf)) > 0) {
            text.append(buf, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    if (!ok) throw std::runtime_error("the AMI secret file " + file + " is not a regular file");
    if ((st.st_mode & 077) != 0) {
        throw std::runtime_error("the AMI secret file " + file +
                                 " may be read by other users: chmod 600 " + file);
    }
    // The secret ends at the first CR or LF, and a file with no line break is used whole.
    return text.substr(0, text.find_first_of("\r\n"));
}

}  // namespace

std::string LoadAmiSecret(const std::string& file, const char* environment_value) {
    // A named file wins even when the environment value is set, and a null environment value
    // counts as empty.
    const std::string secret = file.empty()
                                   ? std::string(environment_value ? environment_value : "")
                                   : ReadPrivateFile(file);
    if (secret.empty()) {
        throw std::runtime_error(
            file.empty() ? "no AMI secret: set DADUZO_AMI_SECRET, or give --ami-secret-file FILE"
                         : "the AMI secret file " + file + " is empty");
    }
    return secret;
}

}  // namespace daduzo::server
