#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The telephony half of daduzo-server: what Asterisk says of extensions,
// agents and queues, and the commands that change it. The web front calls it
// from its request threads with values it has already validated; the
// implementation owns its state on one thread of its own and answers from
// memory, so none of these waits for Asterisk except the commands, which wait
// for the action's response within a bounded time.
namespace daduzo::server {

// The call an extension has, as Asterisk shows it.
struct CallView {
    std::string numero;  // the other party's number
    std::string fila;    // the queue it came through; empty for a call the agent placed
    bool ringing = false;
    bool placed = false;       // the agent dialled it (cxSetLigacao)
    std::int64_t started = 0;  // epoch seconds it was connected; 0 while ringing
    std::string dac;           // the number the caller dialled (DADUZO_DNIS)
    std::string consulta;      // the consulted party; "9997" while the caller hears music
    bool operator==(const CallView&) const = default;
};

// One extension's picture, the source of the status answer.
struct ExtensionView {
    std::string agente;  // the agent logged in at the extension, else the last one seen there
    bool logged_in = false;
    bool paused = false;
    std::string pause_reason;         // the reason as Asterisk holds it (the pause's text)
    std::int64_t paused_since = 0;    // epoch seconds
    bool automatic = true;            // answering mode
    std::vector<std::string> queues;  // the queues the agent is a member of, in join order
    std::optional<CallView> call;
    bool operator==(const ExtensionView&) const = default;
};

// What a command did. `message` is Portuguese, for the web answer ("OK" or the
// reason it was refused or failed).
struct CommandResult {
    bool ok = true;
    std::string message = "OK";
    static CommandResult Error(std::string m) { return {false, std::move(m)}; }
};

class Telephony {
  public:
    virtual ~Telephony() = default;

    // Whether the AMI session is logged in; while it is not, the views are the
    // last known and commands fail at once with a message saying so.
    virtual bool AmiUp() const = 0;

    virtual ExtensionView Extension(const std::string& ramal) = 0;
    // Callers waiting in each queue Asterisk knows, by queue name.
    virtual std::map<std::string, int> Waiting() = 0;

    // The agent's phone at `ramal` is called into the agent login; the agent
    // then joins `queues`. `automatic`: the answering mode to log in with.
    virtual CommandResult Login(const std::string& agente, const std::string& ramal,
                                const std::vector<std::string>& queues, bool automatic) = 0;
    virtual CommandResult Logoff(const std::string& agente) = 0;
    // `reason` is the text Asterisk shows; ignored when leaving the pause.
    virtual CommandResult Pause(const std::string& agente, bool paused,
                                const std::string& reason) = 0;
    virtual CommandResult ToggleAnswerMode(const std::string& agente) = 0;
    // A call-control code ("*0", "*2<number>#", "*3", "*4", "#") for the
    // extension whose channel name (the part after the technology) is `canal`.
    virtual CommandResult Command(const std::string& code, const std::string& canal) = 0;
    // The agent places a call to `numero` from the extension it is logged in at.
    virtual CommandResult Dial(const std::string& agente, const std::string& numero) = 0;
};

class Directory;

struct AmiSettings {
    std::string host = "127.0.0.1";
    std::uint16_t port = 5038;
    std::string user;
    std::string secret;
    // How an extension's phone is called ("PJSIP/{ramal}"; the tests use Local channels).
    std::string phone = "PJSIP/{ramal}";
    // One line per change of the link's state and per failed action; any thread.
    std::function<void(const std::string& line)> log;
};

// Starts the AMI session (retrying in the background, never throwing for a
// server that is away) and the state it keeps. Calls, login and pause periods
// it sees are written to `directory`, which must outlive it.
std::unique_ptr<Telephony> StartTelephony(AmiSettings settings, Directory& directory);

}  // namespace daduzo::server
