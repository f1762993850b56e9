/*
 * Parses CIDR networks and matches peer addresses against them. Each address becomes a Network of
 * 16 bytes, a family flag and a prefix, with IPv4 in the first four bytes. Allows parses the peer,
 * turns an IPv4-mapped IPv6 address into plain IPv4, then compares its leading prefix bits with
 * each network's.
 */
#include "server/allow_list.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace daduzo::server {

namespace {

std::optional<Network> ParseAddress(std::string_view text) {
    const std::string s(text);
    Network n;
    // A bare address is one host: prefix 32 for IPv4, 128 for IPv6.
    if (inet_pton(AF_INET, s.c_str(), n.bytes.data()) == 1) {
        n.prefix = 32;
        return n;
    }
    if (inet_pton(AF_INET6, s.c_str(), n.bytes.data()) == 1) {
        n.v6 = true;
        n.prefix = 128;
        return n;
    }
    return std::nullopt;
}

bool IsV4Mapped(const Network& a) {
    // The IPv4-mapped form: ten zero bytes, then 0xff 0xff, then the four IPv4 bytes.
    static constexpr std::uint8_t kPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    return a.v6 && std::memcmp(a.bytes.data(), kPrefix, sizeof kPrefix) == 0;
}

bool InNetwork(const Network& a, const Network& net) {
    if (a.v6 != net.v6) return false;
    // For a /20 prefix, whole is 2 and rest is 4, so two bytes compare fully and the third
    // compares under the mask 0xf0.
    const int whole = net.prefix / 8, rest = net.prefix % 8;
    if (std::memcmp(a.bytes.data(), net.bytes.data(), static_cast<std::size_t>(whole)) != 0) {
        return false;
    }
    if (rest == 0) return true;
    const auto mask = static_cast<std::uint8_t>(0xff << (8 - rest));
    return (a.bytes[whole] & mask) == (net.bytes[whole] & mask);
}

}  // namespace

std::optional<Network> ParseNetwork(std::string_view text) {
    const auto slash = text.find('/');
    auto net = ParseAddress(text.substr(0, slash));
    if (!net) return std::nullopt;
    if (slash != std::string_view::npos) {
        const std::string_view bits = text.substr(slash + 1);
        int prefix = -1;
        const auto [end, ec] = std::from_chars(bits.data(), bits.data() + bits.size(), prefix);
        // Rejects an empty prefix, trailing characters, a negative value and any value past the
        // family's length, such as 33 for IPv4.
        if (ec != std::errc() || end != bits.data() + bits.size() || bits.empty() || prefix < 0 ||
            prefix > net->prefix) {
            return std::nullopt;
        }
        net->prefix = prefix;
    }
    Network masked = *net;
    for (int bit = net->prefix; bit < 128; ++bit) {
        masked.bytes[bit / 8] &= static_cast<std::uint8_t>(~(0x80 >> (bit % 8)));
    }
    if (masked.bytes != net->bytes) return std::nullopt;
    return net;
}

std::string NetworkText(const Network& n) {
    char out[INET6_ADDRSTRLEN] = {};
    inet_ntop(n.v6 ? AF_INET6 : AF_INET, n.bytes.data(), out, sizeof out);
    return std::string(out) + "/" + std::to_string(n.prefix);
}

AllowList AllowList::Loopback() {
    return AllowList({*ParseNetwork("127.0.0.0/8"), *ParseNetwork("::1/128")});
}

bool AllowList::Allows(std::string_view address) const {
    auto a = ParseAddress(address);
    if (!a) return false;
    if (IsV4Mapped(*a)) {
        Network v4;
        std::copy(a->bytes.begin() + 12, a->bytes.end(), v4.bytes.begin());
        a = v4;
    }
    return std::any_of(networks_.begin(), networks_.end(),
                       [&](const Network& net) { return InNetwork(*a, net); });
}

}  // namespace daduzo::server
