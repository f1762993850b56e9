/*
 * Drives the telephony state from AMI messages: each message goes first to the action tracker,
 * failed Originates are logged, and events are either held while a status reload runs or applied
 * to the state, with Dirty posting one Flush per batch. Flush and Reloaded compare the extensions'
 * pictures with last_, and Write pushes the differences to the directory, the web front and the
 * desks, in that order. Tick drives the deadlines: the reload retry, auto-answer, the grace time
 * before a logged-off agent leaves its queues, and the delayed "fila" announcement. After a
 * reload, open periods are reconciled and lost logins are re-created through Recover.
 */
#include "server/telephony_core.h"

#include <algorithm>

#include "server/directory.h"

namespace daduzo::server {

namespace {

constexpr std::chrono::seconds kReloadRetry{5};
constexpr std::chrono::seconds kLeaveGrace{3};
// Every desk reads the waiting calls on "fila": a caller who joins and is
// answered within this time changes nothing a desk needs to be told.
constexpr std::chrono::milliseconds kFilaQuiet{200};

// A queue newly known with nobody waiting changes nothing a desk shows.
bool CountsDiffer(const std::map<std::string, int>& a, const std::map<std::string, int>& b) {
    // A queue missing from y counts as zero, so checked both ways {A:0} and {} are equal but {A:1}
    // and {} differ.
    auto differs = [](const auto& x, const auto& y) {
        for (const auto& [queue, n] : x) {
            const auto it = y.find(queue);
            if (n != (it == y.end() ? 0 : it->second)) return true;
        }
        return false;
    };
    return differs(a, b) || differs(b, a);
}

}  // namespace

TelephonyCore::TelephonyCore(Deps deps, PhoneTemplate phones)
    : d_(std::move(deps)),
      state_(std::move(phones)),
      tracker_(d_.write, d_.clock),
      commands_({state_, tracker_, d_.directory, intents_}),
      auto_answer_(tracker_, d_.clock) {}

TelephonyCore::~TelephonyCore() {
    *alive_ = false;
}

// Whole seconds since the clock's epoch, the unit in which the state and the periods are stamped.
std::int64_t TelephonyCore::Now() const {
    return std::chrono::duration_cast<std::chrono::seconds>(d_.clock.now().time_since_epoch())
        .count();
}

void TelephonyCore::Log(const std::string& line) const {
    if (d_.log) d_.log(line);
}

void TelephonyCore::LinkUp() {
    up_ = true;
    Reload();
}

// Everything tied to the old connection goes: held events and pending logins would not match a new
// reading. With loaded_ false, Tick skips its checks until the Reload that LinkUp starts has
// finished.
void TelephonyCore::LinkDown() {
    up_ = false;
    loaded_ = false;
    reloading_ = false;
    held_.clear();
    intents_.clear();
    tracker_.LinkLost();
}

void TelephonyCore::Reload() {
    // held_ is emptied so that only events arriving after the status request are replayed on top
    // of its answer.
    reloading_ = true;
    held_.clear();
    ReadStatus(tracker_, [this](ReloadResult result) { Reloaded(std::move(result)); });
}

void TelephonyCore::Tick() {
    tracker_.Tick();
    // A failed reload is retried only while the link is up, and only after retry_at_, which
    // Reloaded sets 5 s ahead.
    if (up_ && !loaded_ && !reloading_ && d_.clock.now() >= retry_at_) Reload();
    if (!loaded_) return;
    auto_answer_.Check(state_, last_);
    LeaveWhenDue();
    AnnounceWaitingWhenDue();
}

void TelephonyCore::AnnounceWaitingWhenDue() {
    // A zero fila_due_ means no announcement is pending. Write sets it 200 ms ahead on the first
    // change of a burst, so one UserEvent covers the burst, and none goes out if the counts are
    // back to what the desks were told.
    if (fila_due_ == TimePoint{} || d_.clock.now() < fila_due_) return;
    fila_due_ = {};
    if (!CountsDiffer(state_.Waiting(), announced_waiting_)) return;
    announced_waiting_ = state_.Waiting();
    Announce("fila");
}

void TelephonyCore::LeaveWhenDue() {
    const TimePoint now = d_.clock.now();
    for (auto it = logoffs_.begin(); it != logoffs_.end();) {
        if (it->second.leave_at > now) {
            ++it;
            continue;
        }
        // After the grace time the queues are left only if the agent still has no login channel
        // and no server login is pending, so an agent who was logged back in keeps its queues. The
        // entry is erased either way.
        const AgentInfo* a = state_.Agents().Find(it->first);
        if (a && a->login_channel.empty() && !intents_.count(it->first)) LeaveQueues(it->first);
        it = logoffs_.erase(it);
    }
}

void TelephonyCore::Run(
    const std::function<void(TelephonyCommands&, TelephonyCommands::Done)>& command,
    TelephonyCommands::Done done) {
    // The wrapper marks the state dirty before calling done, so the command's effects are compared
    // in the next Flush like an event's.
    command(commands_, [this, done = std::move(done)](CommandResult result) {
        Dirty();
        done(std::move(result));
    });
}

void TelephonyCore::Message(const AmiMessage& message) {
    // Replies to tracked actions are consumed by the tracker; messages without an Event name are
    // dropped here.
    if (tracker_.Take(message) || message.Event().empty()) return;
    // Handled even during a reload: a failed login call clears the pending intent and, if the
    // agent has no login channel, leaves its queues at once instead of waiting for a log-off.
    if (SameName(message.Event(), "OriginateResponse")) {
        if (!SameName(message.Response(), "Success")) {
            const std::string& exten = message.Get("Exten");
            Log("Originate para " + exten + "@" + message.Get("Context") + " falhou (Reason " +
                message.Get("Reason") + ")");
            // The agent code is the Exten without its first two characters; an Exten of two
            // characters or fewer is ignored.
            if (message.Get("Context") == "daduzo-login" && exten.size() > 2) {
                const std::string agente = exten.substr(2);
                intents_.erase(agente);
                const AgentInfo* a = state_.Agents().Find(agente);
                if (a && a->login_channel.empty()) LeaveQueues(agente);
            }
        }
        return;
    }
    if (reloading_) {
        held_.push_back(message);
        return;
    }
    Handle(message);
    Dirty();
}

void TelephonyCore::Handle(const AmiMessage& event) {
    const bool login = SameName(event.Event(), "AgentLogin");
    const std::string& agente = event.Get("Agent");
    // The login channel is read before Apply, so that afterwards it can be told whether this
    // AgentLogin brought a new channel.
    const AgentInfo* before = login ? state_.Agents().Find(agente) : nullptr;
    const std::string channel_before = before ? before->login_channel : "";
    state_.Apply(event, Now());
    if (login) {
        AgentInfo& a = state_.Agents().Agent(agente);
        const auto intent = intents_.find(agente);
        // A login the server asked for takes its answering mode from the intent. One from the
        // phone with a new channel gets the pool's defaults. A repeated event with the same
        // channel and no intent changes nothing.
        if (intent != intents_.end()) {
            a.server_acks = true;
            a.automatic = intent->second.automatic;
            intents_.erase(intent);
        } else if (channel_before != a.login_channel) {
            // From the phone: the agent pool answers by itself (agents.conf).
            a.server_acks = false;
            a.automatic = true;
        }
    } else if (SameName(event.Event(), "AgentLogoff") && !intents_.count(agente)) {
        LoggedOff(agente);
    }
}

// Logged off by any means (the phone hung up): out of the queues too, where
// an unavailable member would only be skipped; but not at once.
void TelephonyCore::LoggedOff(const std::string& agente) {
    // A second log-off within the grace time restarts it. The picture of the extension that showed
    // the agent is kept, so KnownLogins can still restore that login if a reload comes first.
    Logoff& logoff = logoffs_[agente];
    logoff.leave_at = d_.clock.now() + kLeaveGrace;
    for (const auto& [ramal, picture] : last_) {
        if (picture.view.agente != agente) continue;
        logoff.was = LoginOf(ramal, picture);
        if (logoff.was) logoff.was->since = Now();
    }
}

void TelephonyCore::LeaveQueues(const std::string& agente) {
    const AgentInfo* a = state_.Agents().Find(agente);
    if (a == nullptr || a->queues.empty()) return;
    // Clearing the copy's login channel makes LeaveSteps only remove the queue memberships,
    // without hanging up any channel.
    AgentInfo leaving = *a;
    leaving.login_channel.clear();
    RunChain(tracker_, commands_.LeaveSteps(leaving), "Filas do agente " + agente + " não deixadas",
             [this](CommandResult r) {
                 if (!r.ok) Log(r.message);
             });
}

void TelephonyCore::Dirty() {
    // Only one flush is posted per batch; Flush clears dirty_ again.
    if (dirty_) return;
    dirty_ = true;
    // The weak_ptr expires with the core's alive_, so a flush posted before the core went does not
    // run on it.
    d_.post([this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.lock()) Flush();
    });
}

void TelephonyCore::Flush() {
    dirty_ = false;
    // During a reload the state is incomplete; Reloaded makes the comparison itself once the lists
    // are in.
    if (reloading_) return;
    auto after = state_.Pictures();
    const PictureChanges changes = ComparePictures(last_, after, Now());
    last_ = std::move(after);
    Write(changes);
    auto_answer_.Check(state_, last_);
}

// Who the server last knew logged in: its pictures, the log-offs seen just
// before the link went, else (after its own restart) the open periods.
std::map<std::string, WasLoggedIn> TelephonyCore::KnownLogins(
    const std::vector<PeriodRecord>& open) const {
    // Current pictures come first, then log-offs still in their grace time (try_emplace keeps an
    // earlier entry), then the directory's open periods through AddOpenPeriods.
    std::map<std::string, WasLoggedIn> known;
    for (const auto& [ramal, picture] : last_) {
        if (auto was = LoginOf(ramal, picture)) known[was->relogin.agente] = std::move(*was);
    }
    for (const auto& [agente, logoff] : logoffs_) {
        if (logoff.was) known.try_emplace(agente, *logoff.was);
    }
    AddOpenPeriods(open, known);
    return known;
}

void TelephonyCore::Recover(const RecoveryPlan& plan, PictureChanges& changes) {
    for (const Relogin& r : plan.relogins) {
        Log("O Asterisk reiniciou: o agente " + r.agente + " volta ao login no ramal " + r.ramal);
        // The periods go on: the agent did not log off.
        std::erase_if(changes.ended, [&](const PeriodRecord& p) { return p.agente == r.agente; });
        const AgentInfo* a = state_.Agents().Find(r.agente);
        // The intent makes Handle take the coming AgentLogin as the server's, with r.automatic,
        // and keeps a log-off before it from leaving the queues.
        intents_[r.agente] = LoginIntent{r.ramal, r.automatic};
        std::vector<ChainStep> steps{{commands_.LoginOriginate(r.agente, r.ramal, r.automatic)}};
        // Only queues the agent is no longer a member of are joined again, and the pause is sent
        // only when no membership is paused yet.
        for (const auto& q : r.queues) {
            const bool kept = std::any_of(a->queues.begin(), a->queues.end(),
                                          [&](const Membership& m) { return m.queue == q; });
            if (!kept) steps.push_back(commands_.JoinStep(r.agente, q));
        }
        const bool paused = std::any_of(a->queues.begin(), a->queues.end(),
                                        [](const Membership& m) { return m.paused; });
        if (r.pause && !paused) steps.push_back(commands_.PauseStep(r.agente, true, *r.pause));
        // The desk's pause clock goes on from where it was.
        for (Membership& m : state_.Agents().Agent(r.agente).queues) {
            // For example, pause reason X since 1000: a membership already paused with reason X
            // gets since 1000 back instead of the reload time.
            if (r.pause && m.paused && m.reason == *r.pause && r.pause_since > 0) {
                m.since = r.pause_since;
            }
        }
        RunChain(tracker_, std::move(steps), "Login do agente " + r.agente + " não refeito",
                 [this](CommandResult result) {
                     if (!result.ok) Log(result.message);
                 });
    }
    for (const auto& agente : plan.leave) LeaveQueues(agente);
}

// History first, then the web front, then the desks: a desk that reads its
// status on the update finds it published.
void TelephonyCore::Write(const PictureChanges& changes) {
    // The order matters: a desk that reads its status on the update must find the history and the
    // web front already written.
    for (const auto& call : changes.calls) d_.directory.AddCall(call);
    for (const auto& p : changes.ended) {
        d_.directory.EndPeriod(p.kind, p.agente, p.ended);
        period_ended_[{p.kind, p.agente}] = p.ended;
    }
    for (PeriodRecord p : changes.begun) {
        // A period begun again starts no earlier than the end of the same agent's last period of
        // that kind: if that ended at 1005, a period stamped 1003 is written as starting at 1005.
        p.started = std::max(p.started, period_ended_[{p.kind, p.agente}]);
        d_.directory.BeginPeriod(p);
    }
    std::map<std::string, ExtensionView> changed;
    for (const auto& ramal : changes.ramals) {
        const auto it = last_.find(ramal);
        // An extension no longer in last_ is published with an empty view.
        changed[ramal] = it == last_.end() ? ExtensionView{} : it->second.view;
    }
    const auto& waiting = state_.Waiting();
    if (!changed.empty() || waiting != last_waiting_) d_.publish(changed, waiting);
    for (const auto& ramal : changes.ramals) Announce(ramal);
    // Only the first change of a burst sets the deadline; later changes within the 200 ms fold
    // into that one announcement.
    if (CountsDiffer(waiting, announced_waiting_) && fila_due_ == TimePoint{}) {
        fila_due_ = d_.clock.now() + kFilaQuiet;
    }
    last_waiting_ = waiting;
}

void TelephonyCore::Announce(const std::string& header) {
    tracker_.Send({"UserEvent", {{"UserEvent", "DaduzoUpdate"}, {"Header1", header}}},
                  [](ActionReply) {});
}

void TelephonyCore::Reloaded(ReloadResult result) {
    reloading_ = false;
    if (!result.ok) {
        Log("Estado do Asterisk não lido (" + result.failure + "); nova tentativa em 5 s");
        held_.clear();
        retry_at_ = d_.clock.now() + kReloadRetry;
        return;
    }
    const std::int64_t now = Now();
    state_.Load(result.lists, now);
    // Held events are applied on top of the loaded lists, in the order they came.
    for (const auto& event : held_) Handle(event);
    held_.clear();
    loaded_ = true;
    // The comparison below covers the held events, so a flush that is already posted finds nothing
    // new.
    dirty_ = false;
    auto after = state_.Pictures();
    PictureChanges changes = ComparePictures(last_, after, now);
    // The period changes from this comparison are replaced by those of ReconcilePeriods, which
    // matches the directory's open periods against the new pictures.
    changes.ended.clear();
    changes.begun.clear();
    const std::vector<PeriodRecord> open = d_.directory.OpenPeriods();
    ReconcilePeriods(open, after, now, changes);
    // KnownLogins reads last_ and logoffs_, so it must run before both are replaced below.
    Recover(PlanRecovery(KnownLogins(open), state_, result.started), changes);
    logoffs_.clear();
    last_ = std::move(after);
    Write(changes);
    Log("Estado do Asterisk lido: " + std::to_string(state_.Channels().size()) + " canais");
    auto_answer_.Check(state_, last_);
}

}  // namespace daduzo::server
