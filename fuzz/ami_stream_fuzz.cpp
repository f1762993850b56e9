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
#include "core/text.h"

namespace {

using daduzo::AgentState;

int PlainRule(const std::string& message, const AgentState& s) {
    const std::string low = daduzo::text::AsciiLower(message);
    const auto has = [&](const std::string& n) { return low.find(n) != std::string::npos; };
    const std::string ue = "userevent: daduzoupdate", dsc = "event: devicestatechange";
    const std::string cid = "calleridnum: " + s.Ramal;
    if (message.find("Ping: Pong") != std::string::npos) return 0;
    if (has(ue) && has("header1: " + s.Ramal)) return 1;
    if (has(ue) && has("header1: fila")) return 2;
    if (has("event: extensionstatus") && has("exten: " + s.Ramal)) return 3;
    if (has(dsc) && has("device: local/" + s.CodAgente)) return 4;
    if (has("event: hangup") && has("channel: " + daduzo::text::AsciiLower(s.Canal))) return 5;
    if (has(dsc) && has(s.CodAgente + "@agentes") && has("device: queue:")) return 6;
    if (has(cid) && has("appdata: " + s.CodAgente) && has("application: agentlogin")) return 7;
    if (has("event: dialend") && has(cid) && has("channel: local/" + s.CodAgente)) return 8;
    if (has("event: newconnectedline") && has(cid)) return 9;
    if (has(dsc) && has("device: queue:")) return 10;
    return daduzo::AmiRules::kNoRule;
}

std::vector<std::string> PlainFraming(std::string_view stream, std::string& rest) {
    for (char c : stream) {
        if (c == '\r')
            rest += "|_";
        else if (c == '\n')
            rest += "|#";
        else
            rest += c;
    }
    std::vector<std::string> messages;
    for (std::size_t p; (p = rest.find("|_|#|_|#")) != std::string::npos;) {
        messages.push_back(rest.substr(0, p));
        rest.erase(0, p + 8);
    }
    return messages;
}

}  // namespace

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
            if (rules.Match(m, state) != PlainRule(messages.back(), state)) std::abort();
        });
    }
    std::string rest;
    if (messages != PlainFraming(stream, rest) || framer.Pending() != rest) std::abort();
    return 0;
}
