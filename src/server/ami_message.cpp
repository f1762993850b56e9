/*
 * Reads AMI message text into an ordered list of name and value pairs and looks values up by name,
 * ignoring ASCII letter case. FromMarked and FromText differ only in the line and carriage-return
 * markers they split on; both pass each line to AddLine, which splits it at the first colon. Get,
 * Has and Variable each scan the headers from the start, so the first match wins.
 */
#include "server/ami_message.h"

namespace daduzo::server {

namespace {

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Get returns a reference, so the result for a missing header must outlive the call.
const std::string kEmpty;

}  // namespace

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

AmiMessage AmiMessage::FromMarked(std::string_view marked) {
    AmiMessage m;
    constexpr std::string_view kLf = "|#", kCr = "|_";
    // A final line with no "|#" after it is still read.
    while (!marked.empty()) {
        const auto end = marked.find(kLf);
        std::string_view line = marked.substr(0, end);
        if (line.ends_with(kCr)) line.remove_suffix(kCr.size());
        m.AddLine(line);
        if (end == std::string_view::npos) break;
        marked.remove_prefix(end + kLf.size());
    }
    return m;
}

AmiMessage AmiMessage::FromText(std::string_view text) {
    AmiMessage m;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        m.AddLine(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return m;
}

void AmiMessage::AddLine(std::string_view line) {
    const auto colon = line.find(':');
    // A line with nothing before its colon is dropped as well.
    if (colon == std::string_view::npos || colon == 0) return;
    // Only the first colon splits, so "Uniqueid: a:b" gives the value "a:b"; only spaces are
    // stripped here, not tabs.
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    Add(std::string(line.substr(0, colon)), std::string(value));
}

void AmiMessage::Add(std::string name, std::string value) {
    headers_.emplace_back(std::move(name), std::move(value));
}

const std::string& AmiMessage::Get(std::string_view name) const {
    for (const auto& [n, v] : headers_) {
        if (SameName(n, name)) return v;
    }
    return kEmpty;
}

bool AmiMessage::Has(std::string_view name) const {
    for (const auto& [n, v] : headers_) {
        if (SameName(n, name)) return true;
    }
    return false;
}

std::string AmiMessage::Variable(std::string_view variable, std::string_view prefix) const {
    const std::string header = std::string(prefix) + "ChanVariable";
    for (const auto& [n, v] : headers_) {
        if (!SameName(n, header)) continue;
        const auto eq = v.find('=');
        // The variable name must match exactly, letter case included, and the value is everything
        // after the first '='.
        if (eq != std::string::npos && std::string_view(v).substr(0, eq) == variable) {
            return v.substr(eq + 1);
        }
    }
    return {};
}

}  // namespace daduzo::server
