/*
 * Decides, after a reload, which agents to call back into the login and which to pull out of
 * leftover queues. LoginOf and AddOpenPeriods fill a map keyed by agent code, from pictures and
 * from open history periods. PlanRecovery then checks that map against the current telephony
 * state.
 */
#include "server/login_recovery.h"

#include <set>

namespace daduzo::server {

std::optional<WasLoggedIn> LoginOf(const std::string& ramal, const ExtensionState& picture) {
    const ExtensionView& v = picture.view;
    if (!v.logged_in) return std::nullopt;
    WasLoggedIn was{{v.agente, ramal, v.automatic, v.queues, std::nullopt, 0},
                    picture.logged_since};
    if (v.paused) {
        was.relogin.pause = v.pause_reason;
        was.relogin.pause_since = v.paused_since;
    }
    return was;
}

void AddOpenPeriods(const std::vector<PeriodRecord>& open,
                    std::map<std::string, WasLoggedIn>& known) {
    std::set<std::string> added;
    for (const PeriodRecord& p : open) {
        // An agent already known from a picture keeps that entry, and login periods without an
        // extension are skipped.
        if (p.kind != PeriodRecord::Kind::kLogin || known.count(p.agente) || p.ramal.empty()) {
            continue;
        }
        known[p.agente] = {{p.agente, p.ramal, true, {}, std::nullopt, 0}, p.started};
        added.insert(p.agente);
    }
    // A second pass, so a pause row applies wherever it sits among the rows, but only to agents
    // added here.
    for (const PeriodRecord& p : open) {
        if (p.kind == PeriodRecord::Kind::kPause && added.count(p.agente)) {
            known[p.agente].relogin.pause = p.reason;
            known[p.agente].relogin.pause_since = p.started;
        }
    }
}

RecoveryPlan PlanRecovery(const std::map<std::string, WasLoggedIn>& known,
                          const TelephonyState& state, std::int64_t started) {
    RecoveryPlan plan;
    std::set<std::string> handled;
    for (const auto& [agente, was] : known) {
        const AgentInfo* a = state.Agents().Find(agente);
        if (a == nullptr || !a->login_channel.empty()) continue;
        handled.insert(agente);
        // For example, Asterisk started at 1000 after a login since 900 means the agent is called
        // back in. Either time being 0 means unknown, so there is no relogin.
        if (started > 0 && was.since > 0 && started >= was.since) {
            plan.relogins.push_back(was.relogin);
        } else if (!a->queues.empty()) {
            plan.leave.push_back(agente);
        }
    }
    // handled keeps an agent from being listed twice.
    for (const auto& [code, a] : state.Agents().Agents()) {
        if (a.login_channel.empty() && !a.queues.empty() && !handled.count(code)) {
            plan.leave.push_back(code);
        }
    }
    return plan;
}

}  // namespace daduzo::server
