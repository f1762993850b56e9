/*
 * Checks broker addresses before the NATS client library sees them, hands the accepted list to its
 * options, and turns library state (last error, connected server) into plain strings.
 * ParseServerList splits the configured text at commas, trims each piece and runs it through
 * Fault, throwing on the first bad one; its result is what UseServers passes on as the server
 * pool.
 */
#include "ami/nats_client.h"

#include <stdexcept>

namespace daduzo {

namespace {

// Only spaces and tabs are trimmed; other whitespace stays and reaches Fault as part of the
// address.
std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// ASCII-only case folding, enough for the scheme names; other bytes must match exactly.
bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Why `url` is no broker address; empty when it is one.
std::string Fault(std::string_view url) {
    if (url.empty()) return "an empty address";
    std::string_view rest = url;
    if (const auto scheme = rest.find("://"); scheme != std::string_view::npos) {
        const std::string_view name = rest.substr(0, scheme);
        if (!EqualNoCase(name, "nats") && !EqualNoCase(name, "tls")) {
            return "the scheme must be nats:// or tls://";
        }
        rest.remove_prefix(scheme + 3);
    }
    // The last '@' ends the user info, so everything before it, even another '@' in a password, is
    // skipped.
    if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
    if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    std::string_view host = rest, port;
    bool has_port = false;
    if (rest.starts_with('[')) {
        const auto close = rest.find(']');
        if (close == std::string_view::npos) return "an IPv6 address without its closing ]";
        host = rest.substr(0, close + 1);
        rest.remove_prefix(close + 1);
        if (!rest.empty() && !rest.starts_with(':')) return "text after the IPv6 address";
        has_port = !rest.empty();
        if (has_port) port = rest.substr(1);
    } else if (const auto colon = rest.rfind(':'); colon != std::string_view::npos) {
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
        has_port = true;
    }
    if (host.empty() || host == "[]") return "no host";
    for (const char c : host) {
        if (c == '/' || c == ' ' || c == '?' || c == '#' || static_cast<unsigned char>(c) < 0x20) {
            return "a host cannot hold '" + std::string(1, c) + "'";
        }
    }
    if (has_port) {
        long value = 0;
        // At most five digits keeps value far below overflow; "0" and "65536" both pass the digit
        // check and fail the range check.
        bool digits = !port.empty() && port.size() <= 5;
        for (const char c : port) {
            digits = digits && c >= '0' && c <= '9';
            value = value * 10 + (c - '0');
        }
        if (!digits || value < 1 || value > 65535) {
            return "the port must be a number from 1 to 65535";
        }
    }
    return {};
}

}  // namespace

std::vector<std::string> ParseServerList(std::string_view text) {
    std::vector<std::string> urls;
    while (true) {
        const auto comma = text.find(',');
        // With no comma, substr takes the rest; an empty piece, as in "a,,b" or a trailing comma,
        // fails Fault as "an empty address" and throws.
        const std::string_view url = Trimmed(text.substr(0, comma));
        if (const std::string why = Fault(url); !why.empty()) {
            throw std::invalid_argument("bad broker address \"" + std::string(url) + "\": " + why);
        }
        urls.emplace_back(url);
        if (comma == std::string_view::npos) return urls;
        text.remove_prefix(comma + 1);
    }
}

natsStatus UseServers(natsOptions* options, const std::vector<std::string>& urls) {
    std::vector<const char*> list;
    for (const std::string& url : urls) list.push_back(url.c_str());
    // The pointers borrow from the strings in `urls`.
    return natsOptions_SetServers(options, list.data(), static_cast<int>(list.size()));
}

std::string LastErrorText(natsStatus s) {
    natsStatus last = NATS_OK;
    const char* text = nats_GetLastError(&last);
    // No text kept for this thread: the status's own name is used instead.
    if (text == nullptr || *text == '\0') return natsStatus_GetText(s);
    std::string_view t = text;
    // The position prefix is dropped only when its closing "): " is found; other text is returned
    // whole.
    if (t.starts_with('(')) {
        const auto end = t.find("): ");
        if (end != std::string_view::npos) t.remove_prefix(end + 3);
    }
    return std::string(t);
}

std::string ConnectedUrl(natsConnection* nc) {
    // Starts empty so a failed call still leaves a valid string, though the failure returns {}
    // anyway.
    char url[512] = "";
    if (natsConnection_GetConnectedUrl(nc, url, sizeof url) != NATS_OK) return {};
    return url;
}

}  // namespace daduzo
