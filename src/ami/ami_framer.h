#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

namespace daduzo {

// Cuts the received AMI text into messages (BufferAMI and its framing).
//
// Text is kept in marked form: CR as "|_", LF as "|#". A message is the text
// before a separator "|_|#|_|#", without it; whatever follows the last
// separator waits for the next block. Bytes are kept as received (one
// character per byte).
//
// The cost of a block is proportional to its own size, never to the unfinished
// text already kept: only the new block is marked, the separator search
// resumes where the previous one stopped, and the buffer is compacted once per
// block. Unfinished text beyond `max_unfinished` bytes (a server that never
// ends its message) is dropped, on_overflow is told once, and framing starts
// again after the next separator.
//
// Not thread-safe: the user-interface thread owns it.
class AmiFramer {
  public:
    static constexpr std::size_t kDefaultMaxUnfinished = 4 * 1024 * 1024;

    explicit AmiFramer(std::size_t max_unfinished = kDefaultMaxUnfinished);

    AmiFramer(const AmiFramer&) = delete;
    AmiFramer& operator=(const AmiFramer&) = delete;

    // Appends a block and calls on_message for each complete message, in order.
    // The view passed to on_message is valid only during the call, and
    // on_message must not feed this framer. If on_message throws, the message
    // counts as delivered and the exception leaves Feed; the rest of the block
    // stays in the buffer until the next Feed.
    void Feed(std::string_view block, const std::function<void(std::string_view)>& on_message,
              const std::function<void(std::size_t dropped)>& on_overflow = {});

    // The unfinished text, in marked form (BufferAMI).
    std::string_view Pending() const;

    std::size_t MaxUnfinished() const { return max_unfinished_; }

  private:
    void Compact();
    void AppendMarked(std::string_view block);
    void Reserve(std::size_t extra);

    std::unique_ptr<char[]> data_;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
    std::size_t head_ = 0;  // start of the unfinished text
    std::size_t scan_ = 0;  // no separator starts in [head_, scan_)
    std::size_t max_unfinished_;
    bool discarding_ = false;  // dropping until the next separator
};

}  // namespace daduzo
