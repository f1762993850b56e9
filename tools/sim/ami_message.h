#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One AMI message as the server writes it (an event or a response) or reads
// it (an action): header lines in order. Value type; no threads involved.
namespace daduzo::sim {

struct AmiMessage {
    std::vector<std::pair<std::string, std::string>> headers;

    AmiMessage& Add(std::string key, std::string value);
    // The first header of that name, compared without regard to letter case
    // (Asterisk reads action headers that way).
    std::optional<std::string> Get(std::string_view key) const;
    // "Key: value" lines, each ended by CR LF, and the CR LF of the blank line.
    std::string Serialize() const;
};

// Cuts the bytes a client sends into actions. Lines may end in CR LF or in a
// bare LF; a blank line ends an action. Input is bounded: an action longer than
// `max_action_bytes` makes Feed report overflow, and the caller drops the client.
class AmiActionReader {
  public:
    explicit AmiActionReader(std::size_t max_action_bytes = 64 * 1024)
        : max_action_bytes_(max_action_bytes) {}

    // Appends bytes and moves every completed action to `out`. Returns false
    // once the unfinished action is past the limit.
    bool Feed(std::string_view bytes, std::vector<AmiMessage>& out);

  private:
    void EndLine(std::vector<AmiMessage>& out);

    std::size_t max_action_bytes_;
    std::string line_;
    AmiMessage current_;
    std::size_t current_bytes_ = 0;
};

}  // namespace daduzo::sim
