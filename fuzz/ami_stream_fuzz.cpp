// The AMI event stream on any bytes a server may send: framing and rules
// against their plain form (mark all, cut at each separator; lower the message
// and search each needle). The first byte picks the block size and the agent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ami/ami_framer.h"
#include "ami/ami_rules.h"
#include "support/ami_reference.h"

using daduzo::AgentState;
using daduzo::testing::ReferenceFeed;
using daduzo::testing::ReferenceRule;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const unsigned choice = data[0];
    const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t block = 1 + (choice & 0x1F);

    AgentState state;
    const bool colons = (choice & 0x20) != 0;
    state.Ramal = colons ? "1:2" : "12";
    state.CodAgente = (choice & 0x40) ? "" : (colons ? ":7" : "7001");
    state.Canal = (choice & 0x80) ? "SIP/12" : "";

    // Inputs stay far below the cap, so nothing may be dropped.
    daduzo::AmiFramer framer;
    daduzo::AmiRules rules;
    std::vector<std::string> messages;
    for (std::size_t at = 0; at < stream.size(); at += block) {
        framer.Feed(stream.substr(at, block), [&](std::string_view m) {
            messages.emplace_back(m);
            if (rules.Match(m, state) != ReferenceRule(messages.back(), state)) std::abort();
        });
    }
    std::string rest;
    if (messages != ReferenceFeed(stream, rest) || framer.Pending() != rest) std::abort();
    return 0;
}
