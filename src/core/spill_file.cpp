/*
 * Keeps a ring of record blocks in a locked private file behind a fixed header area. Open creates,
 * locks and heads the file; Append writes each block at write_at_ and drops from the front of
 * blocks_ every older block it would overwrite, counting their lines and bytes; ForEachBlock reads
 * the kept blocks back with pread. The destructor closes and unlinks the file.
 */
#include "core/spill_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace daduzo {

namespace {

bool WriteAll(int fd, std::string_view bytes, std::uint64_t offset) {
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

// A zero return, end of file before size bytes, counts as a failed read.
bool ReadAll(int fd, char* to, std::size_t size, std::uint64_t offset) {
    while (size > 0) {
        const ssize_t n = ::pread(fd, to, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        to += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

}  // namespace

SpillFile::~SpillFile() {
    if (fd_ < 0) return;
    ::close(fd_);
    ::unlink(path_.c_str());
}

void SpillFile::RemoveLeftover(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    // The name is removed only if it still leads to the inode that was locked, so a file put in
    // its place after the open is left alone.
    struct stat opened {};
    struct stat named {};
    // A running program holds its file locked; the lock goes with its process.
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &named) == 0 &&
        named.st_ino == opened.st_ino && named.st_dev == opened.st_dev) {
        ::unlink(path.c_str());
    }
    ::close(fd);
}

bool SpillFile::Open(const std::filesystem::path& path, std::uint64_t cap) {
    int fd = -1;
    std::filesystem::path made = path;
    if (path.empty()) {
        std::string name = (std::filesystem::temp_directory_path() / "daduzo-log-XXXXXX").string();
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        made = name;
    } else {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    }
    if (fd < 0) return false;
    // Tells a program started later that this file is in use.
    ::flock(fd, LOCK_EX | LOCK_NB);
    fd_ = fd;
    path_ = std::move(made);
    // Keeps cap_ above the header so cap_ - kHeaderBytes in Append is at least 1; a cap of 100
    // becomes 257.
    cap_ = std::max(cap, kHeaderBytes + 1);
    WriteHeader("");
    return true;
}

void SpillFile::DropFront() {
    dropped_lines_ += blocks_.front().lines;
    dropped_bytes_ += blocks_.front().size;
    blocks_.pop_front();
}

bool SpillFile::Append(std::string_view block, std::uint64_t lines) {
    if (fd_ < 0) return false;
    const std::uint64_t size = block.size();
    if (size > cap_ - kHeaderBytes) {
        while (!blocks_.empty()) DropFront();
        write_at_ = kHeaderBytes;
        dropped_lines_ += lines;
        dropped_bytes_ += size;
        return true;
    }
    // E.g. cap 1000, write_at_ 900, size 200: 1100 passes the cap, so the blocks at or past 900
    // are dropped and writing starts again at 256.
    if (write_at_ + size > cap_) {
        // Round again: what lies beyond this point is the oldest there is.
        while (!blocks_.empty() && blocks_.front().offset >= write_at_) DropFront();
        write_at_ = kHeaderBytes;
    }
    const std::uint64_t end = write_at_ + size;
    // Only front blocks are checked: the walk stops at the first one that does not overlap
    // [write_at_, end).
    while (!blocks_.empty() && blocks_.front().offset < end &&
           blocks_.front().offset + blocks_.front().size > write_at_) {
        DropFront();
    }
    // A failed write records nothing and leaves write_at_ where it was; blocks dropped above stay
    // dropped.
    if (!WriteAll(fd_, block, write_at_)) return false;
    blocks_.push_back({write_at_, size, lines});
    write_at_ = end;
    return true;
}

void SpillFile::WriteHeader(std::string_view text) {
    if (fd_ < 0) return;
    // Cut to leave room for the CRLF, then padded with spaces so each write covers the whole old
    // header.
    std::string header(text.substr(0, kHeaderBytes - 2));
    header += "\r\n";
    header.resize(kHeaderBytes, ' ');
    WriteAll(fd_, header, 0);
}

bool SpillFile::ForEachBlock(const std::function<void(std::string_view block)>& fn) const {
    std::vector<char> buffer;
    for (const Block& b : blocks_) {
        buffer.resize(b.size);
        if (!ReadAll(fd_, buffer.data(), buffer.size(), b.offset)) return false;
        fn(std::string_view(buffer.data(), buffer.size()));
    }
    return true;
}

}  // namespace daduzo
