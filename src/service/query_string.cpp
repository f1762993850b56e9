/*
 * Splits a raw query at each "&" and at the first "=" of each piece, then percent-decodes the name
 * and the value. The pairs are kept in the order they arrived, so Get returns the first match. A
 * single broken escape anywhere fails the whole parse. RawQuery supplies the text after "?" that
 * Parse reads.
 */
#include "query_string.h"

namespace daduzo::service {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::string> PercentDecode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out.push_back(s[i]);
            continue;
        }
        // A "%" needs two more characters: in "a%4" the "%" is at i=1, i+2 is 3, which equals the
        // size, so the result is nullopt.
        if (i + 2 >= s.size()) return std::nullopt;
        const int hi = HexValue(s[i + 1]), lo = HexValue(s[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    return out;
}

std::optional<Query> Query::Parse(std::string_view raw) {
    Query q;
    while (!raw.empty()) {
        const auto amp = raw.find('&');
        const std::string_view pair = raw.substr(0, amp);
        raw = amp == std::string_view::npos ? std::string_view{} : raw.substr(amp + 1);
        // Empty pieces from "&&" or from a leading or trailing "&" are skipped, not stored as a
        // pair with an empty name.
        if (pair.empty()) continue;
        const auto eq = pair.find('=');
        auto name = PercentDecode(pair.substr(0, eq));
        // A piece without "=" gets an empty value, so "x" reads as name x with value "".
        auto value = PercentDecode(eq == std::string_view::npos ? "" : pair.substr(eq + 1));
        if (!name || !value) return std::nullopt;
        q.pairs_.emplace_back(std::move(*name), std::move(*value));
    }
    return q;
}

std::optional<std::string> Query::Get(std::string_view name) const {
    for (const auto& [n, v] : pairs_) {
        if (n == name) return v;
    }
    return std::nullopt;
}

std::string_view RawQuery(std::string_view target) {
    const auto q = target.find('?');
    return q == std::string_view::npos ? std::string_view{} : target.substr(q + 1);
}

}  // namespace daduzo::service
