// The status answer's line reader on any body, decoded as the transport does.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/agent_state.h"
#include "core/text.h"
#include "webservice/status_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    daduzo::AgentState state;
    state.BinaTempo = "123";
    const std::string text = daduzo::text::Utf8OrCp1252ToUtf8(bytes);
    daduzo::ApplyStatusAnswer(text, state);
    daduzo::ApplyStatusAnswer(text, state);  // second pass: the clock rule against its own result
    return 0;
}
