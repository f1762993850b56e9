#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/agent_state.h"

namespace daduzo {

// The eleven event rules as substring tests: which rule acts on a message.
//
// Rule 0 tests the message itself ("Ping: Pong"); every other rule tests the
// comparison text, the message with A-Z lowered. The needles carry Ramal,
// CodAgente and Canal, with A-Z lowered, as they are when the message is
// examined.
//
// The comparison text is never built. Every needle but one contains a colon,
// so a single pass over the message's colons finds all of them: at each colon,
// only the needles whose own colon is preceded by the same letter are
// compared. A needle without a colon is searched for only when the rule that
// needs it is otherwise satisfied. Needles are rebuilt when a state value
// changes.
//
// Not thread-safe: the user-interface thread owns it.
class AmiRules {
  public:
    static constexpr int kNoRule = -1;

    AmiRules();

    // The rule (0 to 10) that acts on `message`, or kNoRule. The message is in
    // marked form with one character per byte, as received; the state's
    // values are UTF-8.
    int Match(std::string_view message, const AgentState& state);

  private:
    struct Needle {
        std::string text;
        std::size_t anchor = 0;  // position of its first colon
        bool exact = false;      // compared with the message, not lowered
        bool possible = true;    // false when a value has no byte to match
        bool anchored = true;
    };
    static constexpr std::size_t kNeedleCount = 18;

    void Rebuild(const AgentState& state);
    void SetNeedle(std::size_t index, std::string_view fixed, std::string_view value,
                   bool exact = false);
    std::uint32_t FindAnchored(std::string_view message) const;
    bool Contains(std::string_view message, const Needle& needle) const;
    static bool MatchesAt(std::string_view message, std::size_t start, const Needle& needle);

    std::array<Needle, kNeedleCount> needles_;
    std::array<std::uint32_t, 256> by_letter_{};  // colon's left neighbour -> needles
    std::uint32_t at_any_colon_ = 0;              // needles that begin with a colon
    std::uint32_t unanchored_ = 0;
    std::uint32_t impossible_ = 0;

    // The values the needles were built from.
    bool built_ = false;
    std::string ramal_;
    std::string cod_agente_;
    std::string canal_;
};

}  // namespace daduzo
