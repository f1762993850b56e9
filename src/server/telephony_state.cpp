/*
 * Keeps the server's view of Asterisk. Channels, bridges and agents are updated event by event
 * through Apply, or rebuilt at once from the status lists through Load, and each extension's
 * picture is derived from them. last_at_ remembers, for each extension, the last agent that logged
 * in there, so the extension keeps showing that agent after the log-off. A queue call's agent leg
 * counts as answered from the moment it first shares a basic bridge with the agent's login channel
 * or, on load, from the agent's CallStarted.
 */
#include "server/telephony_state.h"

#include <charconv>

namespace daduzo::server {

namespace {

// Empty or non-numeric text yields 0, since n stays 0 when from_chars fails; it stops at the first
// non-digit, so "12x" gives 12.
std::int64_t Number(std::string_view text) {
    std::int64_t n = 0;
    std::from_chars(text.data(), text.data() + text.size(), n);
    return n;
}

// CoreShowChannels says how long a channel has lived as "HH:MM:SS".
std::int64_t Seconds(std::string_view hms) {
    // For example, "01:02:03" gives ((0*60+1)*60+2)*60+3 = 3723, and a plain "45" gives 45
    // seconds.
    std::int64_t total = 0;
    while (!hms.empty()) {
        const auto colon = hms.find(':');
        total = total * 60 + Number(hms.substr(0, colon));
        if (colon == std::string_view::npos) break;
        hms.remove_prefix(colon + 1);
    }
    return total;
}

ChannelInfo ChannelOfItem(const AmiMessage& item, std::int64_t now) {
    ChannelInfo c;
    c.name = item.Get("Channel");
    c.caller_num = item.Get("CallerIDNum") == "<unknown>" ? "" : item.Get("CallerIDNum");
    c.context = item.Get("Context");
    c.exten = item.Get("Exten");
    c.dnis = item.Variable("DADUZO_DNIS");
    c.bridge = item.Get("BridgeId");
    // The creation time is estimated as the reading time minus the channel's age.
    c.created = now - Seconds(item.Get("Duration"));
    const std::string& app = item.Get("Application");
    if (app == "Queue") {
        const std::string& data = item.Get("ApplicationData");
        // The queue is the part of the Queue application's data before the first comma, or all of
        // it when there is no comma.
        c.queue = data.substr(0, data.find(','));
    } else if (app == "AppQueue") {
        c.queue = c.exten;  // a member's leg is put on the queue's name
    } else if (app == "Read") {
        c.held = item.Get("ApplicationData").starts_with("DADUZO_ESPERA");
    }
    return c;
}

}  // namespace

TelephonyState::TelephonyState(PhoneTemplate phones) : phones_(std::move(phones)) {}

std::string TelephonyState::RamalOfLogin(const AmiMessage& login) const {
    std::string ramal = phones_.RamalOfChannel(login.Get("Channel"));
    // Failing the phone template, a caller number made only of digits is taken as the extension.
    if (ramal.empty() && IsDigits(login.Get("CallerIDNum"))) ramal = login.Get("CallerIDNum");
    return ramal;
}

void TelephonyState::Apply(const AmiMessage& event, std::int64_t now) {
    channels_.Apply(event, now);
    // Runs after channels_.Apply, so the bridge already lists the member that just entered.
    if (SameName(event.Event(), "BridgeEnter")) MarkAnswered(event, now);
    const auto agent =
        agents_.Apply(event, now, [this](const AmiMessage& login) { return RamalOfLogin(login); });
    if (agent && SameName(event.Event(), "AgentLogin")) {
        const AgentInfo& a = agents_.Agent(*agent);
        // The extension now shows this agent, even after it logs off, until another agent logs in
        // there.
        if (!a.ramal.empty()) last_at_[a.ramal] = a.code;
    }
}

// An agent's leg is answered when the agent's login channel first shares a
// basic bridge with it, whichever of the two came in last.
void TelephonyState::MarkAnswered(const AmiMessage& bridge_enter, std::int64_t now) {
    const BridgeInfo* bridge = channels_.Bridge(bridge_enter.Get("BridgeUniqueid"));
    if (bridge == nullptr || bridge->type != "basic") return;
    for (const auto& member : bridge->members) {
        const AgentInfo* a = agents_.ByLoginChannel(member);
        if (a == nullptr) continue;
        const std::string prefix = QueueLegPrefix(a->code);
        for (const auto& other : bridge->members) {
            ChannelInfo* leg = channels_.Find(other);
            // Only the agent's own queue legs (its prefix, ending in ";2") are marked, and only
            // once: later bridges keep the first time.
            if (leg && other.starts_with(prefix) && other.ends_with(";2") && leg->answered == 0) {
                leg->answered = now;
            }
        }
    }
}

void TelephonyState::Load(const StatusLists& lists, std::int64_t now) {
    std::vector<ChannelInfo> channels;
    for (const auto& item : lists.channels) channels.push_back(ChannelOfItem(item, now));
    std::map<std::string, std::string> bridge_types;
    for (const auto& item : lists.bridges) {
        bridge_types[item.Get("BridgeUniqueid")] = item.Get("BridgeType");
    }
    channels_.Load(std::move(channels), bridge_types);

    // Logins, memberships and waiting counts are cleared while the agents themselves stay, so an
    // agent absent from the lists remains known, logged off, with its extension.
    for (auto& [code, a] : agents_.Agents()) {
        a.login_channel.clear();
        a.queues.clear();
    }
    agents_.Waiting().clear();
    for (const auto& item : lists.agents) LoadAgent(item, lists, now);
    for (const auto& item : lists.queues) {
        if (SameName(item.Event(), "QueueMember")) {
            agents_.LoadMember(item, now);
        } else if (SameName(item.Event(), "QueueParams")) {
            agents_.Waiting()[item.Get("Queue")] = static_cast<int>(Number(item.Get("Calls")));
        }
    }
}

void TelephonyState::LoadAgent(const AmiMessage& item, const StatusLists& lists, std::int64_t now) {
    AgentInfo& a = agents_.Agent(item.Get("Agent"));
    // An agent that is logged off, or reported without a channel, keeps its extension but loses
    // its login time and server acknowledgement.
    if (item.Get("Status") == "AGENT_LOGGEDOFF" || item.Get("Channel").empty()) {
        a.logged_since = 0;
        a.server_acks = false;
        return;
    }
    a.login_channel = item.Get("Channel");
    a.logged_since = Number(item.Get("LoggedInTime"));
    if (const std::string ramal = RamalOfLogin(item); !ramal.empty()) a.ramal = ramal;
    if (!a.ramal.empty()) last_at_[a.ramal] = a.code;
    const auto answering = lists.answering.find(a.login_channel);
    const std::string mode = answering == lists.answering.end() ? "" : answering->second;
    // A mode recorded for the login channel means the server set the login up; anything but
    // "manual", including no mode at all, counts as automatic.
    a.server_acks = !mode.empty();
    a.automatic = mode != "manual";
    if (item.Get("Status") != "AGENT_ONCALL") return;
    // The call began when the agent took it; during a consultation the agent
    // talks to someone else and the leg waits alone.
    const std::int64_t started = Number(item.Get("CallStarted"));
    ChannelInfo* leg = channels_.Find(item.Get("TalkingToChan"));
    // TalkingToChan is used only when it is one of the agent's queue legs; otherwise, as during a
    // consultation, the agent's newest queue leg is taken.
    if (leg == nullptr || !leg->name.starts_with(QueueLegPrefix(a.code))) {
        leg = channels_.Find(CallLeg(a.code));
    }
    // A CallStarted of 0 falls back to the reading time.
    if (leg != nullptr && leg->answered == 0) leg->answered = started > 0 ? started : now;
}

std::string TelephonyState::CallLeg(std::string_view agent) const {
    const AgentInfo* a = agents_.Find(agent);
    if (a == nullptr) return {};
    const std::string prefix = QueueLegPrefix(agent);
    const ChannelInfo* best = nullptr;
    for (const ChannelInfo* c : channels_.WithPrefix(prefix)) {
        // Among the agent's legs ending in ";2", the one created last is chosen.
        if (c->name.ends_with(";2") && (!best || c->created > best->created)) best = c;
    }
    return best ? best->name : std::string();
}

const AgentInfo* TelephonyState::LoggedInAt(std::string_view ramal) const {
    for (const auto& [code, a] : agents_.Agents()) {
        // The first logged-in agent found at the extension is returned.
        if (!a.login_channel.empty() && a.ramal == ramal) return &a;
    }
    return nullptr;
}

std::string TelephonyState::LoginChannelAt(std::string_view ramal) const {
    const AgentInfo* a = LoggedInAt(ramal);
    return a ? a->login_channel : std::string();
}

const AgentInfo* TelephonyState::ShownAt(std::string_view ramal) const {
    if (const AgentInfo* a = LoggedInAt(ramal)) return a;
    const auto it = last_at_.find(ramal);
    return it == last_at_.end() ? nullptr : agents_.Find(it->second);
}

ExtensionState TelephonyState::Picture(std::string_view ramal) const {
    return StateOf(ramal, ShownAt(ramal), channels_);
}

std::map<std::string, ExtensionState> TelephonyState::Pictures() const {
    std::map<std::string, const AgentInfo*> shown;
    // Extensions from last_at_ come first, then logged-in agents overwrite them, so an extension
    // with a current login always shows that agent.
    for (const auto& [ramal, code] : last_at_) shown[ramal] = agents_.Find(code);
    for (const auto& [code, a] : agents_.Agents()) {
        if (!a.login_channel.empty() && !a.ramal.empty()) shown[a.ramal] = &a;
    }
    std::map<std::string, ExtensionState> out;
    for (const auto& [ramal, agent] : shown) out[ramal] = StateOf(ramal, agent, channels_);
    return out;
}

}  // namespace daduzo::server
