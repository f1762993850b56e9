#include "ami/ami_framer.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace daduzo {

namespace {

constexpr char kSeparator[] = "|_|#|_|#";
constexpr std::size_t kSeparatorSize = 8;
constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

// Horspool search specialised for the separator. Marked text is mostly letters
// and digits, none of which occur in the separator, so most steps skip 8.
std::size_t FindSeparatorScalar(const char* p, std::size_t n) {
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

std::size_t FindSeparator(const char* p, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen start positions at a time: a separator needs '|' at its start and
    // '#' seven further on, which ordinary line ends ("|_|#Key") never give.
    const __m128i bar = _mm_set1_epi8('|');
    const __m128i hash = _mm_set1_epi8('#');
    for (; i + 16 + kSeparatorSize - 1 <= n; i += 16) {
        const auto* first = reinterpret_cast<const __m128i*>(p + i);
        const auto* last = reinterpret_cast<const __m128i*>(p + i + kSeparatorSize - 1);
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(_mm_loadu_si128(first), bar),
                                            _mm_cmpeq_epi8(_mm_loadu_si128(last), hash))));
        while (mask != 0) {
            const auto j = static_cast<std::size_t>(std::countr_zero(mask));
            if (std::memcmp(p + i + j, kSeparator, kSeparatorSize) == 0) return i + j;
            mask &= mask - 1;
        }
    }
#endif
    const std::size_t rest = FindSeparatorScalar(p + i, n - i);
    return rest == kNotFound ? kNotFound : i + rest;
}

// Writes the marked form of [p, end) at out; returns the new end. out must have
// room for twice the input.
char* MarkInto(char* out, const char* p, const char* end) {
#if defined(__SSE2__)
    // Sixteen bytes at a time: copy them whole, then redo from the first line
    // end. Lines are short, so taking CR LF as one step matters.
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const auto mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
        if (mask == 0) {
            p += 16;
            out += 16;
            continue;
        }
        const int i = std::countr_zero(mask);
        out += i;
        p += i;
        if (p[0] == '\r' && p + 1 < end && p[1] == '\n') {
            std::memcpy(out, "|_|#", 4);
            out += 4;
            p += 2;
        } else {
            out[0] = '|';
            out[1] = p[0] == '\r' ? '_' : '#';
            out += 2;
            p += 1;
        }
    }
#endif
    for (; p < end; ++p) {
        if (*p == '\r') {
            *out++ = '|';
            *out++ = '_';
        } else if (*p == '\n') {
            *out++ = '|';
            *out++ = '#';
        } else {
            *out++ = *p;
        }
    }
    return out;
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
    char* const base = data_.get();
    char* const end = MarkInto(base + size_, block.data(), block.data() + block.size());
    size_ = static_cast<std::size_t>(end - base);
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
