#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The desk networks the web front answers: IPv4 and IPv6 networks in CIDR form.
// An IPv4 peer seen through an IPv6 socket (::ffff:a.b.c.d) is matched as the
// IPv4 address it is. Immutable once built, so any thread may ask.
namespace daduzo::server {

struct Network {
    bool v6 = false;
    std::array<std::uint8_t, 16> bytes{};  // IPv4 in the first four
    int prefix = 0;
};

// "10.0.0.0/8", "192.168.1.7" (one host), "fd00::/8"; nullopt when malformed or
// when bits are set past the prefix ("10.0.0.1/8" is a typing slip).
std::optional<Network> ParseNetwork(std::string_view text);
std::string NetworkText(const Network& network);

class AllowList {
  public:
    // Loopback only: 127.0.0.0/8 and ::1.
    static AllowList Loopback();
    explicit AllowList(std::vector<Network> networks) : networks_(std::move(networks)) {}

    // `address` as the socket gives it ("127.0.0.1", "::1", "::ffff:10.0.0.5").
    bool Allows(std::string_view address) const;
    const std::vector<Network>& networks() const { return networks_; }

  private:
    std::vector<Network> networks_;
};

}  // namespace daduzo::server
