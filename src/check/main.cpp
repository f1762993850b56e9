// daduzo-check: checks a workstation's config.ini, AMI user (or broker user)
// and web service the way the program will use them, before the agent's first
// day.

#include <iostream>

#include "check/ami_check.h"
#include "check/broker_check.h"
#include "check/check_options.h"
#include "check/config_check.h"
#include "check/screen_pop_check.h"
#include "check/web_check.h"
#include "daduzo_version.h"

namespace {

using namespace daduzo::check;

// The config check runs first because every later check works from its AgentState. An unreadable
// file stops here, with only that failure reported.
void RunChecks(const CheckOptions& o, const std::filesystem::path& config, Report& report) {
    const ConfigFacts facts = CheckConfig(config, report);
    if (!facts.readable) return;
    // A copy, so CheckWeb's agent code can be stored for the AMI and screen-pop checks.
    daduzo::AgentState s = facts.state;

    if (s.Serv.empty()) {
        report.Add("web service", "scripts", Verdict::kSkip, "not asked: no server (Serv:=)");
    } else {
        // The rules that look for the agent match its code.
        s.CodAgente = CheckWeb(s, o.agent, report);
    }

    // --ami-host overrides Serv only for the AMI session. With Nats set, no AMI connection is
    // tried at all.
    const std::string host = o.ami_host.value_or(s.Serv);
    if (!s.Nats.empty()) {
        report.Add("AMI", "connect", Verdict::kInfo,
                   "not tried: this workstation reads its events from the broker (Nats)");
        if (facts.broker_credentials_ok) {
            CheckBroker(s, o.listen, report);
        } else {
            report.Add("broker", "login", Verdict::kSkip,
                       "not tried: the credentials are not usable");
        }
    } else if (host.empty()) {
        report.Add("AMI", "connect", Verdict::kSkip, "not tried: no server (Serv:=)");
    } else if (!facts.credentials_ok) {
        report.Add("AMI", "login", Verdict::kSkip, "not tried: the credentials are not usable");
    } else {
        CheckAmi(s, {host, o.ami_port, o.listen}, report);
    }
    // Runs whatever the transport outcome, with the sample caller from the options and the queue
    // "suporte".
    CheckScreenPop(s, {o.caller, "suporte"}, report);
}

}  // namespace

int main(int argc, char** argv) {
    CheckOptions options;
    try {
        options = ParseCheckOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& e) {
        std::cerr << "daduzo-check: " << e.what() << " (try --help)\n";
        return 2;
    }
    if (options.help) {
        std::cout << kCheckUsage;
        return 0;
    }
    if (options.version) {
        std::cout << "daduzo-check " DADUZO_VERSION "\n";
        return 0;
    }
    // Uses the given --config path, or else the place the launcher makes the program read.
    const std::filesystem::path config =
        options.config.empty() ? UsualConfigPath() : options.config;
    Report report;
    // Any exception from the checks becomes a failed line, so the report is still printed.
    try {
        RunChecks(options, config, report);
    } catch (const std::exception& e) {
        report.Add("daduzo-check", "error", Verdict::kFail, e.what());
    }
    // The replace handler makes the JSON dump substitute invalid UTF-8 in report text instead of
    // throwing.
    if (options.json) {
        std::cout << report.ToJson(config.string())
                         .dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                  << "\n";
    } else {
        report.PrintText(std::cout, config.string());
    }
    std::cout.flush();
    // Exits 0 when AllNeededWork holds, else 1; 2 is left for usage errors.
    return report.AllNeededWork() ? 0 : 1;
}
