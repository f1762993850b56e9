/*
 * Turns extension pictures into the history to write: calls that ended, and login and pause
 * periods that ended or began, plus the extensions whose view changed. ComparePictures walks two
 * snapshots and treats a missing extension as kNothing. ReconcilePeriods instead compares the
 * stored open periods with one snapshot. A login counts as the same while the agent stays; a pause
 * counts as the same only while both agent and reason stay.
 */
#include "server/picture_changes.h"

#include <algorithm>

namespace daduzo::server {

namespace {

using Kind = PeriodRecord::Kind;

const ExtensionState kNothing;

const ExtensionState& On(const std::map<std::string, ExtensionState>& pictures,
                         const std::string& ramal) {
    const auto it = pictures.find(ramal);
    // The reference is either to kNothing or into the map, and stays valid while the map does.
    return it == pictures.end() ? kNothing : it->second;
}

bool Paused(const ExtensionView& v) {
    return v.logged_in && v.paused;
}

bool SamePause(const ExtensionView& a, const ExtensionView& b) {
    return Paused(a) && Paused(b) && a.agente == b.agente && a.pause_reason == b.pause_reason;
}

bool SameLogin(const ExtensionView& a, const ExtensionView& b) {
    return a.logged_in && b.logged_in && a.agente == b.agente;
}

PeriodRecord Ended(Kind kind, const std::string& agente, std::int64_t now) {
    PeriodRecord r;
    r.kind = kind;
    r.agente = agente;
    r.ended = now;
    return r;
}

void Compare(const std::string& ramal, const ExtensionState& b, const ExtensionState& a,
             std::int64_t now, PictureChanges& out) {
    if (!(a.view == b.view)) out.ramals.push_back(ramal);
    // Only a connected call whose leg changed or vanished is recorded. For example, started 100
    // and now 160 gives 60 seconds; an unknown start (0) gives 0; a start after now is clamped to
    // 0.
    if (!b.call_leg.empty() && b.call_leg != a.call_leg && b.view.call && !b.view.call->ringing) {
        const CallView& c = *b.view.call;
        const std::int64_t started = c.started > 0 ? c.started : now;
        out.calls.push_back({ramal, b.view.agente, started,
                             static_cast<int>(std::max<std::int64_t>(0, now - started)), c.dac,
                             c.fila, c.numero});
    }
    if (b.view.logged_in && !SameLogin(b.view, a.view)) {
        out.ended.push_back(Ended(Kind::kLogin, b.view.agente, now));
    }
    // A change of pause reason ends the old pause and begins a new one while the login goes on.
    if (Paused(b.view) && !SamePause(b.view, a.view)) {
        out.ended.push_back(Ended(Kind::kPause, b.view.agente, now));
    }
    // The login's start is logged_since when known, else now. Pause records carry an empty
    // extension.
    if (a.view.logged_in && !SameLogin(b.view, a.view)) {
        out.begun.push_back(
            {Kind::kLogin, a.view.agente, ramal, "", a.logged_since > 0 ? a.logged_since : now, 0});
    }
    if (Paused(a.view) && !SamePause(b.view, a.view)) {
        out.begun.push_back({Kind::kPause, a.view.agente, "", a.view.pause_reason,
                             a.view.paused_since > 0 ? a.view.paused_since : now, 0});
    }
}

}  // namespace

PictureChanges ComparePictures(const std::map<std::string, ExtensionState>& before,
                               const std::map<std::string, ExtensionState>& after,
                               std::int64_t now) {
    PictureChanges out;
    for (const auto& [ramal, b] : before) Compare(ramal, b, On(after, ramal), now, out);
    for (const auto& [ramal, a] : after) {
        // Extensions on both sides were compared in the first loop, so only new ones are compared
        // here.
        if (!before.count(ramal)) Compare(ramal, kNothing, a, now, out);
    }
    return out;
}

void ReconcilePeriods(const std::vector<PeriodRecord>& open,
                      const std::map<std::string, ExtensionState>& pictures, std::int64_t now,
                      PictureChanges& changes) {
    auto is_open = [&](Kind kind, const std::string& agente, const std::string& ramal,
                       const std::string& reason) {
        return std::any_of(open.begin(), open.end(), [&](const PeriodRecord& p) {
            // Logins match by extension and pauses by reason, since a pause record has no
            // extension.
            return p.kind == kind && p.agente == agente &&
                   (kind == Kind::kLogin ? p.ramal == ramal : p.reason == reason);
        });
    };
    auto shown = [&](const PeriodRecord& p) {
        return std::any_of(pictures.begin(), pictures.end(), [&](const auto& entry) {
            const ExtensionView& v = entry.second.view;
            return v.logged_in && v.agente == p.agente &&
                   (p.kind == Kind::kLogin ? entry.first == p.ramal
                                           : v.paused && v.pause_reason == p.reason);
        });
    };
    for (const PeriodRecord& p : open) {
        // Ends carry only kind and agent. A login open on another extension than the one shown is
        // ended here and begun again below.
        if (!shown(p)) changes.ended.push_back(Ended(p.kind, p.agente, now));
    }
    for (const auto& [ramal, s] : pictures) {
        const ExtensionView& v = s.view;
        if (v.logged_in && !is_open(Kind::kLogin, v.agente, ramal, "")) {
            changes.begun.push_back(
                {Kind::kLogin, v.agente, ramal, "", s.logged_since > 0 ? s.logged_since : now, 0});
        }
        if (Paused(v) && !is_open(Kind::kPause, v.agente, "", v.pause_reason)) {
            changes.begun.push_back({Kind::kPause, v.agente, "", v.pause_reason,
                                     v.paused_since > 0 ? v.paused_since : now, 0});
        }
    }
}

}  // namespace daduzo::server
