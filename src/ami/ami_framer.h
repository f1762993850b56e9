#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace daduzo {

// Cuts the received AMI text into messages (BufferAMI and its framing).
//
// Text is kept in marked form: CR as "|_", LF as "|#". A message is the text
// before a separator "|_|#|_|#", without it. Unfinished text stays for the
// next block; past `max_unfinished` bytes it is dropped (on_overflow is told)
// and framing starts again at the next separator.
class AmiFramer {
public:
    static constexpr std::size_t kDefaultMaxUnfinished = 4 * 1024 * 1024;

    explicit AmiFramer(std::size_t max_unfinished = kDefaultMaxUnfinished);

    // Appends a block and calls on_message for each complete message, in order.
    // The view passed to on_message is valid only during the call.
    void Feed(std::string_view block, const std::function<void(std::string_view)>& on_message,
              const std::function<void(std::size_t dropped)>& on_overflow = {});

    // The unfinished text, in marked form (BufferAMI).
    std::string_view Pending() const;

private:
    std::string buffer_;
    std::size_t max_unfinished_;
    bool discarding_ = false;
};

}  // namespace daduzo
