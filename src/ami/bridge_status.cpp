/*
 * Writes and reads the bridge's status body as "Name: value" lines. BridgeStatusBody writes one
 * line per field. ParseBridgeStatus reads them back in any order, and validates them into a
 * BridgeStatus only when a known AMI state is named.
 */
#include "ami/bridge_status.h"

#include <array>
#include <charconv>

namespace daduzo {

namespace {

// The names are indexed by the Ami enum's values, so their order must follow the enum's.
constexpr std::array<std::string_view, 5> kAmiNames = {"connecting", "up", "down", "refused",
                                                       "stopped"};
// A period outside these bounds is not accepted from a body.
constexpr std::chrono::milliseconds kShortestPeriod{100};
constexpr std::chrono::milliseconds kLongestPeriod{60000};

// A reason is one line of the body.
std::string OneLine(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return out;
}

template <typename T>
bool Number(std::string_view text, T& out) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::string BridgeStatusBody(const BridgeStatus& s) {
    std::string body = "Ami: ";
    body += kAmiNames[static_cast<std::size_t>(s.ami)];
    body += "\r\nSince: " + std::to_string(s.since_ms);
    body += "\r\nPeriod: " + std::to_string(s.period.count());
    body += "\r\nAsterisk: " + OneLine(s.asterisk);
    body += "\r\nReason: " + OneLine(s.reason);
    return body + "\r\n";
}

std::optional<BridgeStatus> ParseBridgeStatus(std::string_view body, std::string_view run) {
    BridgeStatus s;
    s.run = run;
    bool known = false;
    // Lines split on LF with a trailing CR removed, so CR LF and bare LF both work. A field given
    // twice takes the last value.
    while (!body.empty()) {
        const auto end = body.find('\n');
        std::string_view line = body.substr(0, end);
        body.remove_prefix(end == std::string_view::npos ? body.size() : end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        const auto colon = line.find(": ");
        if (colon == std::string_view::npos) continue;
        const std::string_view name = line.substr(0, colon), value = line.substr(colon + 2);
        if (name == "Ami") {
            for (std::size_t i = 0; i < kAmiNames.size(); ++i) {
                if (value == kAmiNames[i]) {
                    s.ami = static_cast<BridgeStatus::Ami>(i);
                    known = true;
                }
            }
        } else if (name == "Since") {
            // A Since that is not a number becomes 0.
            if (!Number(value, s.since_ms)) s.since_ms = 0;
        } else if (name == "Period") {
            long long ms = 0;
            // A rejected period keeps the default; for example, "Period: 50" leaves 2000 ms.
            if (Number(value, ms) && ms >= kShortestPeriod.count() &&
                ms <= kLongestPeriod.count()) {
                s.period = std::chrono::milliseconds(ms);
            }
        } else if (name == "Asterisk") {
            s.asterisk = value;
        } else if (name == "Reason") {
            s.reason = value;
        }
    }
    // Only an Ami line naming one of the known states sets `known`.
    if (!known) return std::nullopt;
    return s;
}

}  // namespace daduzo
