#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ami_events.h"
#include "ami_message.h"
#include "sim_config.h"
#include "sim_random.h"

// The model of a small call centre: agents logged into queues at phones, their
// pauses and answering mode, the call each one has, the calls waiting in each
// queue and each phone's recent calls. Commands of the web service and of the
// control endpoint change it; every change is announced as the AMI events a
// real server would send, through the event sink.
//
// Not thread-safe: the simulator owns one instance on its own thread. Time comes
// from the injected clock and moves only at the start of each public call, so a
// change and its events see one instant.
namespace daduzo::sim {

using SimTime = std::chrono::system_clock::time_point;
using SimClock = std::function<SimTime()>;
using EventSink = std::function<void(const AmiMessage&)>;

struct Timings {
    std::chrono::seconds auto_answer{2};    // ringing before an automatic agent answers
    std::chrono::seconds ring_timeout{20};  // an unanswered call goes back to its queue
    std::chrono::seconds abandon{180};      // a caller waiting this long gives up
    int min_call_seconds = 30;
    int max_call_seconds = 120;
    std::size_t max_waiting_per_queue = 50;
    std::size_t recent_per_ramal = 50;
};

// What a command did; `message` says why it was refused (Portuguese, shown to
// the web service's caller as is).
struct Outcome {
    bool ok = true;
    std::string message = "OK";
    static Outcome Error(std::string m) { return {false, std::move(m)}; }
};

class CallCentre {
  public:
    CallCentre(SimConfig config, Timings timings, SimClock clock, SimRandom& random,
               EventSink sink);

    // --- Answers of the web service (UTF-8; JSON member order is significant).
    std::string AtendInfo(std::string_view ramal);
    nlohmann::ordered_json ListaFilaAgente(std::string_view agente) const;
    std::string NomeAgente(std::string_view agente) const;
    nlohmann::ordered_json ListaAtendRamal(std::string_view ramal) const;
    nlohmann::ordered_json ListaPausa() const;
    std::string Pendencia() const;
    bool CheckPassword(std::string_view agente, std::string_view senha) const;

    // --- Commands of the web service.
    Outcome Login(std::string_view filas, std::string_view ramal, std::string_view agente,
                  std::string_view senha);
    Outcome Logoff(std::string_view agente);
    Outcome Pausa(std::string_view agente, std::string_view flag, std::string_view motivo);
    Outcome ToggleAnswerMode(std::string_view agente);
    // A call-control code ("*0", "*2n#", "*3", "*4", "#") from the phone whose
    // channel is `canal` (with or without its technology prefix).
    Outcome Command(std::string_view command, std::string_view canal);
    // Dials out from "local/<agent>@agentes-dial".
    Outcome Dial(std::string_view numero, std::string_view canal);

    // --- Traffic and control.
    // duration_seconds 0 picks one at random within the timings.
    Outcome OfferCall(std::string_view queue, std::string_view number, std::string_view dac,
                      int duration_seconds = 0);
    // The other party of the call at `ramal` hangs up.
    Outcome CallerHangup(std::string_view ramal);
    // Moves time on: automatic answers, ring time-outs, callers who hang up or
    // give up. The simulator calls it every second.
    void Tick();
    nlohmann::ordered_json State();

    const SimConfig& config() const { return config_; }

  private:
    struct Call {
        int id = 0;
        std::string number;  // the other party
        std::string queue;   // empty for a call the agent dialled
        std::string dac;
        bool ringing = false;
        SimTime offered{};
        SimTime ring_start{};
        SimTime answered{};
        SimTime caller_leaves{};  // when the other party hangs up, once answered
        int duration = 0;
        std::string consulta;
        events::Channel caller;  // trunk side
        events::Channel local;   // Local/<agent>@agentes
        events::Channel phone;   // the agent's phone
        events::Channel consult;
    };
    struct Agent {
        AgentConfig config;
        bool logged_in = false;
        std::string ramal;
        std::vector<std::string> queues;
        bool paused = false;
        int pause_reason = 0;
        SimTime pause_since{};
        bool automatic = true;
        std::optional<Call> call;
        SimTime idle_since{};
    };
    struct RecentCall {
        SimTime start;
        int seconds;
        std::string dac, fila, numero;
    };
    struct Snapshot {
        std::map<std::string, std::string> atend;  // ramal -> AtendInfo
        std::map<std::string, bool> available;     // queue -> someone free
        std::string pendencia;
    };

    template <class F>
    Outcome Mutate(F&& change);
    Snapshot Snap() const;
    void AnnounceDifferences(const Snapshot& before);
    std::string AtendText(std::string_view ramal) const;

    Agent* FindAgent(std::string_view agente);
    const Agent* FindAgent(std::string_view agente) const;
    Agent* LoggedAt(std::string_view ramal);
    Agent* ByChannel(std::string_view canal);
    const Agent* ShownAt(std::string_view ramal) const;
    std::string PhoneChannel(std::string_view ramal) const;
    const PauseReason* FindPause(int id) const;
    bool Available(const Agent& a, std::string_view queue) const;
    std::vector<std::string> Ramais() const;

    void DoLogin(Agent& a, std::string_view ramal, std::vector<std::string> queues);
    void DoLogoff(Agent& a);
    void Dispatch();
    void Ring(Agent& a, Call call);
    void Answer(Agent& a);
    enum class EndReason { CallerHungUp, AgentHungUp, Transferred };
    void EndCall(Agent& a, EndReason why);
    void ReturnToQueue(Agent& a);
    void StartConsult(Agent& a, std::string target);
    void EndConsult(Agent& a);
    Outcome Transfer(Agent& a);
    Outcome Control(Agent& a, std::string_view command);
    void ExpireWaiting();

    events::Channel NewChannel(std::string name_prefix);
    int Seconds(SimTime since) const;
    void Emit(AmiMessage m) { sink_(m); }

    SimConfig config_;
    Timings timings_;
    SimClock clock_;
    SimRandom& random_;
    EventSink sink_;
    SimTime now_{};
    std::vector<Agent> agents_;
    std::map<std::string, std::deque<Call>> waiting_;
    std::map<std::string, std::deque<RecentCall>> recent_;
    std::map<std::string, std::string> last_agent_at_;  // ramal -> agent code
    int next_id_ = 1;
    unsigned channel_seq_ = 0;
};

}  // namespace daduzo::sim
