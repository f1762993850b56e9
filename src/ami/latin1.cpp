#include "ami/latin1.h"

namespace daduzo::latin1 {

// AMI text is mostly ASCII: runs of it are copied whole (this runs for every
// message logged in log mode).
std::string ToUtf8(std::string_view latin1) {
    std::string out;
    out.reserve(latin1.size() + latin1.size() / 8);
    std::size_t i = 0;
    while (i < latin1.size()) {
        std::size_t run = i;
        while (run < latin1.size() && static_cast<unsigned char>(latin1[run]) < 0x80) ++run;
        out.append(latin1.data() + i, run - i);
        if (run == latin1.size()) break;
        const auto b = static_cast<unsigned char>(latin1[run]);
        const char two[] = {static_cast<char>(0xC0 | (b >> 6)),
                            static_cast<char>(0x80 | (b & 0x3F))};
        out.append(two, 2);
        i = run + 1;
    }
    return out;
}

std::optional<std::string> FromUtf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            continue;
        }
        // Only U+0080..U+00FF have a byte: lead bytes C2 and C3.
        if ((b != 0xC2 && b != 0xC3) || i + 1 == utf8.size()) return std::nullopt;
        const auto next = static_cast<unsigned char>(utf8[++i]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        out += static_cast<char>(((b & 0x1F) << 6) | (next & 0x3F));
    }
    return out;
}

}  // namespace daduzo::latin1
