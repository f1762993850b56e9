/*
 * Holds an AMI message as headers in their order and writes it out as text. AmiActionReader cuts a
 * client's byte stream into actions line by line. Its partial line, partial action and byte count
 * persist between Feed calls, so an action split over several reads is put back together.
 */
#include "ami_message.h"

#include <algorithm>
#include <cctype>

namespace daduzo::sim {

namespace {

// ASCII-only comparison; casting to unsigned char keeps bytes above 0x7F valid input for tolower.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

AmiMessage& AmiMessage::Add(std::string key, std::string value) {
    headers.emplace_back(std::move(key), std::move(value));
    return *this;
}

// Add keeps duplicate keys, so the first match wins.
std::optional<std::string> AmiMessage::Get(std::string_view key) const {
    for (const auto& [k, v] : headers) {
        if (SameIgnoringCase(k, key)) return v;
    }
    return std::nullopt;
}

std::string AmiMessage::Serialize() const {
    std::string out;
    for (const auto& [k, v] : headers) {
        out.append(k).append(": ").append(v).append("\r\n");
    }
    out.append("\r\n");
    return out;
}

// Every byte counts toward the limit, CR and LF included, and the count resets only at a blank
// line. On overflow the rest of the buffer is left unread, but actions finished earlier in this
// call are already in out.
bool AmiActionReader::Feed(std::string_view bytes, std::vector<AmiMessage>& out) {
    for (const char c : bytes) {
        if (c == '\n') {
            EndLine(out);
        } else if (c != '\r') {
            line_.push_back(c);
        }
        if (++current_bytes_ > max_action_bytes_) return false;
    }
    return true;
}

void AmiActionReader::EndLine(std::vector<AmiMessage>& out) {
    // A line of only spaces and tabs counts as blank.
    const std::string_view line = Trim(line_);
    if (line.empty()) {
        // A blank line between actions is not an action of its own.
        if (!current_.headers.empty()) out.push_back(std::move(current_));
        current_ = {};
        current_bytes_ = 0;
    } else {
        const auto colon = line.find(':');
        // A line without a colon becomes a key with an empty value. Only the first colon splits,
        // so "Channel: SIP/a:b" keeps "SIP/a:b" as its value.
        if (colon == std::string_view::npos) {
            current_.Add(std::string(line), "");
        } else {
            current_.Add(std::string(Trim(line.substr(0, colon))),
                         std::string(Trim(line.substr(colon + 1))));
        }
    }
    line_.clear();
}

}  // namespace daduzo::sim
