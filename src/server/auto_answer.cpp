/*
 * Decides which call legs still wait for the agent's "#" key and sends a PlayDTMF on the login
 * channel for each one that is due. Check asks Waits about every picture and keeps a press count
 * per leg between calls. Only legs that still wait keep their count, so a leg that is answered or
 * gone is forgotten.
 */
#include "server/auto_answer.h"

namespace daduzo::server {

bool AutoAnswer::Waits(const TelephonyState& state, const ExtensionState& picture) const {
    const ExtensionView& v = picture.view;
    if (!v.logged_in || !v.call || picture.call_leg.empty()) return false;
    const AgentInfo* a = state.Agents().Find(v.agente);
    if (a == nullptr || !a->server_acks) return false;
    // A ringing queue call is pressed only in automatic mode. The agent's own placed call is
    // pressed in either mode, until its leg gets an answered stamp.
    if (v.call->ringing) return a->automatic;
    const ChannelInfo* leg = state.Channels().Find(picture.call_leg);
    return v.call->placed && leg != nullptr && leg->answered == 0;
}

int AutoAnswer::Check(const TelephonyState& state,
                      const std::map<std::string, ExtensionState>& pictures) {
    std::map<std::string, Pressing> still;
    int sent = 0;
    const TimePoint now = clock_.now();
    for (const auto& [ramal, picture] : pictures) {
        if (!Waits(state, picture)) continue;
        // A leg seen for the first time has last at the clock's epoch and no presses, so the first
        // check presses at once.
        Pressing p = legs_[picture.call_leg];
        if (p.presses < kMaxPresses && now - p.last >= kRepeat) {
            const AgentInfo* a = state.Agents().Find(picture.view.agente);
            tracker_.Send(
                {"PlayDTMF", {{"Channel", a->login_channel}, {"Digit", "#"}, {"Receive", "true"}}},
                [](ActionReply) {});
            p.last = now;
            ++p.presses;
            ++sent;
        }
        still[picture.call_leg] = p;
    }
    legs_ = std::move(still);
    return sent;
}

}  // namespace daduzo::server
