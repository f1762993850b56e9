#include "server/extension_view.h"

namespace daduzo::server {

namespace {

// What the desk shows for a consultation of the music-on-hold destination.
constexpr char kMusicOnHold[] = "9997";

bool IsLeg(const ChannelInfo& c) {
    return c.name.ends_with(";2");
}

std::string Sibling(const std::string& leg) {
    return leg.substr(0, leg.size() - 1) + "1";
}

// Who the agent talks to in a bridge other than the call's: a Local channel
// is named after the number it dials, anything else shows its caller number.
std::string ConsultedIn(const BridgeInfo& bridge, const std::string& login,
                        const ChannelTable& channels) {
    for (const auto& member : bridge.members) {
        if (member == login) continue;
        if (member.starts_with("Local/")) {
            const auto at = member.find('@');
            if (at != std::string::npos) return member.substr(6, at - 6);
        }
        if (const ChannelInfo* c = channels.Find(member)) return c->caller_num;
    }
    return {};
}

// The agent's leg: the one the login channel is bridged with, else the newest.
const ChannelInfo* LegOf(const AgentInfo& a, const ChannelTable& channels) {
    const ChannelInfo* login = channels.Find(a.login_channel);
    const ChannelInfo* best = nullptr;
    for (const auto& prefix : {QueueLegPrefix(a.code), DialLegPrefix(a.code)}) {
        for (const ChannelInfo* c : channels.WithPrefix(prefix)) {
            if (!IsLeg(*c)) continue;
            if (login && !login->bridge.empty() && c->bridge == login->bridge) return c;
            if (!best || c->created > best->created) best = c;
        }
    }
    return best;
}

std::optional<CallView> CallOf(const AgentInfo& a, const ChannelInfo& leg,
                               const ChannelTable& channels) {
    const ChannelInfo* login = channels.Find(a.login_channel);
    if (!login) return std::nullopt;
    CallView call;
    call.placed = leg.name.starts_with(DialLegPrefix(a.code));
    call.numero = leg.caller_num;
    call.dac = leg.dnis;
    if (const ChannelInfo* half = channels.Find(Sibling(leg.name)); half && !call.placed) {
        call.fila = half->queue;
    }
    call.started = call.placed ? leg.created : leg.answered;
    if (!login->bridge.empty() && login->bridge == leg.bridge) {
        if (login->held) call.consulta = kMusicOnHold;
        return call;
    }
    const BridgeInfo* own = channels.Bridge(leg.bridge);
    if (own != nullptr && own->members.size() > 1) return std::nullopt;  // went on without us
    if (leg.answered == 0) {
        call.ringing = !call.placed;
        return call;
    }
    const BridgeInfo* other = channels.Bridge(login->bridge);
    // Between two bridges the agent still has the call; back in the holding
    // bridge it has not, whatever the leg does meanwhile (a transferred leg
    // is alone for a moment when Asterisk swaps a Local pair out).
    if (other == nullptr) return call;
    if (other->type != "basic") return std::nullopt;
    call.consulta = ConsultedIn(*other, login->name, channels);
    return call;
}

}  // namespace

std::string QueueLegPrefix(std::string_view agent) {
    return "Local/" + std::string(agent) + "@agentes-";
}

std::string DialLegPrefix(std::string_view agent) {
    return "Local/" + std::string(agent) + "@agentes-dial-";
}

ExtensionState StateOf(std::string_view ramal, const AgentInfo* agent,
                       const ChannelTable& channels) {
    ExtensionState s;
    if (agent == nullptr) return s;
    ExtensionView& v = s.view;
    v.agente = agent->code;
    v.automatic = agent->automatic;
    v.logged_in = !agent->login_channel.empty() && agent->ramal == ramal;
    if (!v.logged_in) return s;
    s.logged_since = agent->logged_since;
    for (const Membership& m : agent->queues) {
        v.queues.push_back(m.queue);
        if (m.paused && !v.paused) {
            v.paused = true;
            v.pause_reason = m.reason;
            v.paused_since = m.since;
        }
    }
    if (const ChannelInfo* leg = LegOf(*agent, channels)) {
        v.call = CallOf(*agent, *leg, channels);
        if (v.call) s.call_leg = leg->name;
    }
    return s;
}

}  // namespace daduzo::server
