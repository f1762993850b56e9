#include "webservice/url_encoder.h"

#include <algorithm>

#include "core/text.h"

namespace daduzo {

namespace {

enum class Part { kPath, kQuery };

// Which ASCII bytes pass unchanged. Every byte from 0x7F up is escaped: DEL
// is a control character that curl refuses in a URL, and a character from
// U+0080 up is more than one byte in UTF-8, none of them valid in a URL.
bool PassesUnchanged(unsigned char c, Part part) {
    if (c < 0x20 || c >= 0x7F) return false;
    switch (c) {
        case '*':
        case '#':
        case '%':
        case '<':
        case '>':
        case '[':
        case ']':
            return false;
        case ' ':
            return false;
        case '+':
            return part == Part::kQuery;
        default:
            return true;
    }
}

void AppendEscaped(std::string& out, unsigned char c) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 0x0F];
}

// Working byte by byte escapes each byte of a multi-byte character, which is
// its UTF-8 percent-encoding, and keeps stray bytes of malformed text.
void AppendEncoded(std::string& out, std::string_view s, Part part,
                   std::string_view also_escaped = {}) {
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (PassesUnchanged(c, part) && also_escaped.find(ch) == std::string_view::npos) {
            out += ch;
        } else {
            AppendEscaped(out, c);
        }
    }
}

struct Address {
    std::string_view scheme;
    std::string_view host;  // without the port
    std::string_view port;
    std::string_view path;  // up to and including the last "/"
    std::string_view document;
};

bool IsDefaultPort(std::string_view scheme, std::string_view port) {
    const auto number = text::ParseWholeNumber(port);
    const std::string s = text::AsciiLower(scheme);
    return port.empty() ||
           (number && ((s == "http" && *number == 80) || (s == "https" && *number == 443)));
}

Address SplitAddress(std::string_view a) {
    Address out;
    if (const auto sep = a.find("://"); sep != std::string_view::npos) {
        out.scheme = a.substr(0, sep);
        a.remove_prefix(sep + 3);
        const auto slash = std::min(a.find('/'), a.size());
        out.host = a.substr(0, slash);
        a.remove_prefix(slash);
        // The port follows the last colon, unless that colon is inside an IPv6 literal.
        const auto colon = out.host.rfind(':');
        const auto bracket = out.host.rfind(']');
        if (colon != std::string_view::npos &&
            (bracket == std::string_view::npos || colon > bracket)) {
            out.port = out.host.substr(colon + 1);
            out.host = out.host.substr(0, colon);
        }
    }
    const auto last_slash = a.rfind('/');
    const auto doc_start = last_slash == std::string_view::npos ? 0 : last_slash + 1;
    out.path = a.substr(0, doc_start);
    out.document = a.substr(doc_start);
    // A fragment is only for the browser; it never goes on the wire.
    out.document = out.document.substr(0, out.document.find('#'));
    return out;
}

std::string EncodeAddress(std::string_view address) {
    const Address a = SplitAddress(address);
    std::string out;
    if (!a.scheme.empty() || !a.host.empty()) {
        out.append(a.scheme).append("://").append(a.host);
        if (!IsDefaultPort(a.scheme, a.port)) out.append(":").append(a.port);
    }
    AppendEncoded(out, a.path, Part::kPath);
    AppendEncoded(out, a.document, Part::kPath);
    return out;
}

std::string WithSlashes(std::string_view s) {
    std::string out(s);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

std::string EncodeRequestImpl(const WebRequest& request, bool mask_password) {
    if (request.query.empty()) return EncodeUrl(request.address);
    // The pairs go on as if appended to the address with "?", so an address
    // that already holds a query (never the case for the web service) keeps it.
    const std::string address = WithSlashes(request.address);
    const auto question = std::min(address.find('?'), address.size());
    std::string out = EncodeAddress(std::string_view(address).substr(0, question));
    out += '?';
    if (question < address.size()) {
        AppendEncoded(out, std::string_view(address).substr(question + 1), Part::kQuery);
        out += '?';
    }
    bool first = true;
    for (const auto& [name, value] : request.query) {
        if (!first) out += '&';
        first = false;
        AppendEncoded(out, WithSlashes(name), Part::kQuery);
        out += '=';
        if (mask_password && text::AsciiLower(name) == "senha") {
            out += "*****";
        } else {
            // Escaped in the same single pass, so no "%" is ever encoded twice.
            AppendEncoded(out, WithSlashes(value), Part::kQuery, "&=+");
        }
    }
    return out;
}

}  // namespace

std::string EncodeUrl(std::string_view url) {
    const std::string u = WithSlashes(url);
    const auto question = u.find('?');
    std::string out = EncodeAddress(std::string_view(u).substr(0, question));
    if (question != std::string::npos && question + 1 < u.size()) {
        out += '?';
        AppendEncoded(out, std::string_view(u).substr(question + 1), Part::kQuery);
    }
    return out;
}

std::string EncodeRequest(const WebRequest& request) {
    return EncodeRequestImpl(request, false);
}

std::string EncodeRequestForLog(const WebRequest& request) {
    return EncodeRequestImpl(request, true);
}

}  // namespace daduzo
