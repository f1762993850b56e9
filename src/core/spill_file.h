#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace daduzo {

// The activity log's file of kept lines (Daduzo.log.tmp): blocks of whole
// records, written as a ring so that the file never grows past its cap. When
// the ring is full the oldest blocks are dropped and counted, and a header at
// the start of the file says how many lines went. The file holds callers'
// numbers: it is created exclusively with mode 0600, never through a link,
// and removed when this goes. User-interface thread only.
class SpillFile {
  public:
    // Room at the start of the file for the header (the drop marker).
    static constexpr std::uint64_t kHeaderBytes = 256;

    SpillFile() = default;
    ~SpillFile();  // closes and removes the file
    SpillFile(const SpillFile&) = delete;
    SpillFile& operator=(const SpillFile&) = delete;

    // A file an earlier run left at `path` (a crash, a kill): removed unless a
    // running program still holds it. Anything that is not a regular file (a
    // link in its place) is left alone and refused later by Open.
    static void RemoveLeftover(const std::filesystem::path& path);

    // Creates the file; an empty path makes a fresh one in the temporary
    // directory. The cap counts the header; a ring smaller than one block
    // still keeps the newest block that fits. False when the file cannot be
    // made (errno tells why: ELOOP or EEXIST for a link or a file in its
    // place, which is neither followed nor touched).
    bool Open(const std::filesystem::path& path, std::uint64_t cap);
    bool IsOpen() const { return fd_ >= 0; }
    const std::filesystem::path& Path() const { return path_; }

    // Appends `lines` lines' worth of records, dropping the oldest blocks to
    // make room. A block larger than the whole ring is dropped itself. False
    // when the disk refuses the write: nothing of the block is kept then.
    bool Append(std::string_view block, std::uint64_t lines);

    // Writes the header: one line of text (cut to fit), read back by no one
    // but a person looking at the file.
    void WriteHeader(std::string_view text);

    // Each kept block, oldest first; false when a read fails.
    bool ForEachBlock(const std::function<void(std::string_view block)>& fn) const;

    std::uint64_t DroppedLines() const { return dropped_lines_; }
    std::uint64_t DroppedBytes() const { return dropped_bytes_; }

  private:
    struct Block {
        std::uint64_t offset;
        std::uint64_t size;
        std::uint64_t lines;
    };
    void DropFront();

    int fd_ = -1;
    std::filesystem::path path_;
    std::uint64_t cap_ = 0;
    std::uint64_t write_at_ = kHeaderBytes;
    std::deque<Block> blocks_;  // kept, oldest first
    std::uint64_t dropped_lines_ = 0;
    std::uint64_t dropped_bytes_ = 0;
};

}  // namespace daduzo
