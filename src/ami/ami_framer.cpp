#include "ami/ami_framer.h"

namespace daduzo {

namespace {
constexpr std::string_view kSeparator = "|_|#|_|#";
}

AmiFramer::AmiFramer(std::size_t max_unfinished) : max_unfinished_(max_unfinished) {}

std::string_view AmiFramer::Pending() const { return buffer_; }

// Straightforward version; replaced by the incremental one of the event stream.
void AmiFramer::Feed(std::string_view block, const std::function<void(std::string_view)>& on_message,
                     const std::function<void(std::size_t)>& on_overflow) {
    for (char c : block) {
        if (c == '\r') buffer_ += "|_";
        else if (c == '\n') buffer_ += "|#";
        else buffer_ += c;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t p = buffer_.find(kSeparator, start);
        if (p == std::string::npos) break;
        if (!discarding_) on_message(std::string_view(buffer_).substr(start, p - start));
        discarding_ = false;
        start = p + kSeparator.size();
    }
    buffer_.erase(0, start);
    if (buffer_.size() > max_unfinished_) {
        if (on_overflow) on_overflow(buffer_.size());
        buffer_.clear();
        discarding_ = true;
    }
}

}  // namespace daduzo
