// config.ini bytes -> lines -> settings, deciphering included.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/agent_state.h"
#include "core/config_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    daduzo::AgentState state;
    // Only crashes and sanitizer reports count; the resulting settings are never checked. A fresh
    // state for each input keeps runs independent.
    daduzo::ApplyConfigLines(daduzo::DecodeConfigText(bytes), state);
    return 0;
}
