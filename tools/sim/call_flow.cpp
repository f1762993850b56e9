// How a call moves between the queue, the agent's phone and the far end.
#include "call_centre.h"

namespace daduzo::sim {

namespace ev = events;

namespace {

// Produces the same device name as the helper in call_centre.cpp, e.g. "Local/1234@agentes".
std::string LocalDevice(const std::string& code) {
    return "Local/" + code + "@agentes";
}

}  // namespace

// Each waiting call goes to the agent of its queue who has been free longest.
void CallCentre::Dispatch() {
    // Queues are served in configured order, so an agent in several queues takes callers of the
    // earlier queue first.
    for (const auto& q : config_.queues) {
        auto& line = waiting_[q.name];
        while (!line.empty()) {
            Agent* best = nullptr;
            for (auto& a : agents_) {
                // With equal idle_since, the strict < keeps the first such agent in agents_ order.
                if (Available(a, q.name) && (!best || a.idle_since < best->idle_since)) best = &a;
            }
            if (!best) break;
            Call call = std::move(line.front());
            line.pop_front();
            // The caller leaves from the head, so its position is 1 and the count is the number
            // still waiting.
            Emit(ev::QueueCaller("QueueCallerLeave", call.caller, q.name, 1, line.size()));
            Ring(*best, std::move(call));
        }
    }
}

void CallCentre::Ring(Agent& a, Call call) {
    call.ringing = true;
    call.ring_start = now_;
    call.local = NewChannel(LocalDevice(a.config.code));
    call.local.name += ";1";
    call.local.state = "5";
    call.local.caller_num = call.number;
    call.local.connected_num = a.ramal;
    // Both new channels carry the caller's uniqueid as linkedid, tying them to the trunk channel.
    call.local.linkedid = call.caller.uniqueid;
    call.phone = NewChannel(PhoneChannel(a.ramal));
    call.phone.state = "5";
    call.phone.caller_num = a.ramal;
    call.phone.caller_name = a.config.name;
    call.phone.connected_num = call.number;
    call.phone.exten = a.ramal;
    call.phone.linkedid = call.caller.uniqueid;
    Emit(ev::Newchannel(call.local));
    Emit(ev::Newexten(call.local, "AgentRequest", a.config.code));
    Emit(ev::DialBegin(call.caller, call.local, LocalDevice(a.config.code)));
    Emit(ev::Newchannel(call.phone));
    Emit(ev::NewConnectedLine(call.phone));
    Emit(ev::ExtensionStatus(a.ramal, PhoneChannel(a.ramal), 8));
    Emit(ev::DeviceStateChange(LocalDevice(a.config.code), "RINGING"));
    a.call = std::move(call);
    // With auto_answer at zero or below, an automatic agent answers immediately instead of waiting
    // for Tick.
    if (a.automatic && timings_.auto_answer.count() <= 0) Answer(a);
}

void CallCentre::Answer(Agent& a) {
    Call& call = *a.call;
    call.ringing = false;
    call.answered = now_;
    // The duration counts from the answer, so a 60-second call answered at t has its caller hang
    // up at t + 60 s through Tick.
    call.caller_leaves = now_ + std::chrono::seconds(call.duration);
    call.local.state = call.phone.state = "6";
    Emit(ev::DialEnd(call.caller, call.local, "ANSWER"));
    Emit(ev::Agent("AgentConnect", a.config.code, call.phone));
    Emit(ev::ExtensionStatus(a.ramal, PhoneChannel(a.ramal), 1));
    Emit(ev::DeviceStateChange(LocalDevice(a.config.code), "INUSE"));
}

void CallCentre::EndCall(Agent& a, EndReason why) {
    // An open consultation is closed first, so its hangup and end of hold precede the call's
    // hangups.
    if (!a.call->consulta.empty()) EndConsult(a);
    const Call& call = *a.call;
    // The side that hangs up is announced first, as Asterisk does; a
    // transferred caller's channel lives on.
    if (why == EndReason::CallerHungUp) Emit(ev::Hangup(call.caller));
    Emit(ev::Hangup(call.phone));
    Emit(ev::Hangup(call.local));
    if (why == EndReason::AgentHungUp) Emit(ev::Hangup(call.caller));
    Emit(ev::ExtensionStatus(a.ramal, PhoneChannel(a.ramal), 0));
    Emit(ev::DeviceStateChange(LocalDevice(a.config.code), "NOT_INUSE"));
    // Only answered calls enter the recent list, which keeps at most recent_per_ramal entries and
    // drops the oldest.
    if (!call.ringing) {
        auto& recent = recent_[a.ramal];
        recent.push_front({call.answered, Seconds(call.answered), call.dac,
                           call.queue.empty() ? "Dial" : call.queue, call.number});
        if (recent.size() > timings_.recent_per_ramal) recent.pop_back();
    }
    a.call.reset();
    // The agent counts as idle from now for Dispatch's longest-idle choice.
    a.idle_since = now_;
}

void CallCentre::ReturnToQueue(Agent& a) {
    // The call is moved out before a.call is reset; its offered time is kept for ExpireWaiting.
    Call call = std::move(*a.call);
    a.call.reset();
    a.idle_since = now_;  // the next ring goes to someone else first
    Emit(ev::Hangup(call.phone, 19));
    Emit(ev::Hangup(call.local, 19));
    Emit(ev::ExtensionStatus(a.ramal, PhoneChannel(a.ramal), 0));
    Emit(ev::DeviceStateChange(LocalDevice(a.config.code), "NOT_INUSE"));
    call.ringing = false;
    auto& line = waiting_[call.queue];
    Emit(ev::QueueCaller("QueueCallerJoin", call.caller, call.queue, 1, line.size() + 1));
    // It goes to the front of the line, keeping its turn, which is why QueueCallerJoin reports
    // position 1.
    line.push_front(std::move(call));
}

void CallCentre::StartConsult(Agent& a, std::string target) {
    Call& call = *a.call;
    call.consulta = std::move(target);
    Emit(ev::MusicOnHold(call.caller, true));
    if (call.consulta == "9997") return;  // music on hold is the whole consultation
    call.consult = NewChannel(PhoneChannel(a.ramal));
    call.consult.caller_num = a.ramal;
    call.consult.caller_name = a.config.name;
    call.consult.connected_num = call.consulta;
    call.consult.exten = call.consulta;
    Emit(ev::Newchannel(call.consult));
    Emit(ev::Newexten(call.consult, "Dial", "SIP/" + call.consulta));
    Emit(ev::NewConnectedLine(call.consult));
}

void CallCentre::EndConsult(Agent& a) {
    Call& call = *a.call;
    // The consult channel is hung up only when one exists for the target. The caller is taken off
    // hold and the phone's connected line is announced again.
    if (call.consulta != "9997") Emit(ev::Hangup(call.consult));
    Emit(ev::MusicOnHold(call.caller, false));
    Emit(ev::NewConnectedLine(call.phone));
    call.consulta.clear();
}

Outcome CallCentre::Transfer(Agent& a) {
    Call& call = *a.call;
    if (call.consulta.empty()) return Outcome::Error("Nenhuma consulta em andamento.");
    if (call.consulta == "9997") return Outcome::Error("Não é possível transferir para a música.");
    const std::string target = call.consulta;
    Emit(ev::AttendedTransfer(call.phone, call.caller, call.consult.uniqueid));
    Emit(ev::MusicOnHold(call.caller, false));
    if (!call.consult.name.empty()) Emit(ev::Hangup(call.consult));
    // A copy is taken because EndCall resets a.call.
    Call moved = call;
    // Clearing consulta keeps EndCall from running EndConsult, which would repeat the hangup and
    // the end of hold already emitted above.
    call.consulta.clear();  // the consulted party now talks to the caller
    EndCall(a, EndReason::Transferred);
    // Moved to a colleague's phone the call stays in the centre; otherwise it
    // leaves for the outside number.
    Agent* colleague = LoggedAt(target);
    // When no colleague is logged in at the target, or the colleague is busy, the call leaves the
    // centre and nothing more is emitted.
    if (!colleague || colleague->call) return {};
    moved.consulta.clear();
    // The colleague's seconds count from the transfer, while caller_leaves keeps its original
    // time, so the remaining duration carries over.
    moved.answered = now_;
    moved.phone = NewChannel(PhoneChannel(colleague->ramal));
    moved.phone.caller_num = colleague->ramal;
    moved.phone.caller_name = colleague->config.name;
    moved.phone.connected_num = moved.number;
    moved.local = NewChannel(LocalDevice(colleague->config.code));
    moved.local.name += ";1";
    Emit(ev::NewConnectedLine(moved.phone));
    Emit(ev::ExtensionStatus(colleague->ramal, PhoneChannel(colleague->ramal), 1));
    Emit(ev::DeviceStateChange(LocalDevice(colleague->config.code), "INUSE"));
    colleague->call = std::move(moved);
    return {};
}

}  // namespace daduzo::sim
