#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "call_centre.h"
#include "query_string.h"
#include "service/script_answer.h"
#include "traffic.h"

// The simulated call-centre web service: the thirteen scripts under
// kScriptBase, answering as the desktop reads them, and the control endpoints
// under /sim/ for scripts and tests. Pure functions over the model; the caller
// runs them on the simulator's thread and puts the answer on the wire.
namespace daduzo::sim {

using service::kScriptBase;
using WebAnswer = service::ScriptAnswer;

// `script` is the name after kScriptBase ("cxGetAtendInfo.php"), answered in
// the web service's formats (service/answer_formats.h, service/script_answer.h).
WebAnswer AnswerScript(std::string_view script, const Query& query, CallCentre& centre);

// What the simulator has served so far, for soak and performance scripts that
// watch a program from outside: requests per script, the time of the first and
// latest (seconds since the epoch, so a script can set them beside its own
// clock) and the background events sent.
struct ScriptCount {
    std::uint64_t requests = 0;
    double first = 0;
    double latest = 0;
};
struct SimStats {
    std::map<std::string, ScriptCount, std::less<>> scripts;
    std::uint64_t noise_events = 0;
    std::uint64_t ami_logins = 0;
};

// What the control endpoints may change beyond the model.
class SimControl {
  public:
    virtual ~SimControl() = default;
    virtual CallCentre& centre() = 0;
    virtual Traffic& traffic() = 0;
    // The AMI server goes away, dropping its clients, and comes back after
    // `seconds` on the same port.
    virtual void TakeAmiDown(int seconds) = 0;
    virtual SimStats Stats() const = 0;
};

// `action` is the name after "/sim/" ("call", "hangup", "state", "stats",
// "noise", "traffic", "ami", "ficha"). Answers JSON (UTF-8), or HTML for "ficha".
WebAnswer AnswerControl(std::string_view action, const Query& query, SimControl& control);

}  // namespace daduzo::sim
