#include "ami/ami_framer.h"

#include <algorithm>
#include <cstring>

namespace daduzo {

namespace {

constexpr char kSeparator[] = "|_|#|_|#";
constexpr std::size_t kSeparatorSize = 8;
constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

// Horspool search specialised for the separator. Marked text is mostly letters
// and digits, none of which occur in the separator, so most steps skip 8.
std::size_t FindSeparator(const char* p, std::size_t n) {
    std::size_t i = 0;
    while (i + kSeparatorSize <= n) {
        switch (p[i + kSeparatorSize - 1]) {
        case '#':
            if (std::memcmp(p + i, kSeparator, kSeparatorSize) == 0) return i;
            i += 4;
            break;
        case '_':
            i += 2;
            break;
        case '|':
            i += 1;
            break;
        default:
            i += kSeparatorSize;
        }
    }
    return kNotFound;
}

}  // namespace

AmiFramer::AmiFramer(std::size_t max_unfinished)
    // Below one separator's length the overlap kept while discarding would not fit.
    : max_unfinished_(std::max(max_unfinished, kSeparatorSize)) {}

std::string_view AmiFramer::Pending() const {
    return std::string_view(data_.get() + head_, size_ - head_);
}

void AmiFramer::Compact() {
    if (head_ == 0) return;
    std::memmove(data_.get(), data_.get() + head_, size_ - head_);
    size_ -= head_;
    scan_ -= head_;
    head_ = 0;
}

void AmiFramer::Reserve(std::size_t extra) {
    if (capacity_ - size_ >= extra) return;
    const std::size_t capacity = std::max(capacity_ * 2, size_ + extra);
    auto grown = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ != 0) std::memcpy(grown.get(), data_.get(), size_);
    data_ = std::move(grown);
    capacity_ = capacity;
}

void AmiFramer::AppendMarked(std::string_view block) {
    Reserve(2 * block.size());
    char* out = data_.get() + size_;
    for (const char c : block) {
        if (c == '\r') {
            out[0] = '|';
            out[1] = '_';
            out += 2;
        } else if (c == '\n') {
            out[0] = '|';
            out[1] = '#';
            out += 2;
        } else {
            *out++ = c;
        }
    }
    size_ = static_cast<std::size_t>(out - data_.get());
}

void AmiFramer::Feed(std::string_view block,
                     const std::function<void(std::string_view)>& on_message,
                     const std::function<void(std::size_t)>& on_overflow) {
    Compact();
    AppendMarked(block);
    for (;;) {
        const std::size_t found = FindSeparator(data_.get() + scan_, size_ - scan_);
        if (found == kNotFound) break;
        const std::string_view message(data_.get() + head_, scan_ + found - head_);
        head_ = scan_ + found + kSeparatorSize;
        scan_ = head_;
        if (discarding_) {
            discarding_ = false;  // the separator ends the dropped text
            continue;
        }
        on_message(message);
    }
    // A separator may begin in the last 7 characters and end in the next block.
    scan_ = std::max(head_, size_ >= kSeparatorSize ? size_ - (kSeparatorSize - 1) : 0);

    if (size_ - head_ > max_unfinished_) {
        const std::size_t dropped = scan_ - head_;
        head_ = scan_;
        if (!discarding_) {
            discarding_ = true;
            if (on_overflow) on_overflow(dropped);
        }
    }
}

}  // namespace daduzo
