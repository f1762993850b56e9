#pragma once

#include <string>
#include <string_view>

#include "core/agent_state.h"

namespace daduzo {

// Reader of the cxGetAtendInfo.php answer: lines of key "!" fields, ended by
// CR LF, LF or CR. Pure functions over text and the agent state, no I/O, so
// they can be fed any bytes.

// Applies every line of the answer to the state, in answer order; the later of
// two lines with the same key wins. Values the answer does not carry keep
// their previous text.
void ApplyStatusAnswer(std::string_view answer, AgentState& state);

// Applies one line. A line belongs to the first key of the table that occurs
// anywhere in it (case-sensitive); a line with none of the keys is ignored.
void ApplyStatusLine(std::string_view line, AgentState& state);

// The call clock's rule for a "binatime!" value t against the current count:
// empty t empties the count; a count within 3 of t is kept, so the local
// clock survives small differences from the server's. A t that is not a whole
// number is ignored; a current count that is not one gives way to t.
std::string NextBinaTempo(std::string_view current, std::string_view t);

}  // namespace daduzo
