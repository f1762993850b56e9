/*
 * Runs the read-only web-service checks in a fixed order through one Asker, which fetches each
 * script under the configured UrlBase and reports a failure at the first script that does not
 * answer. From then on, each later script gets a skip line instead of being asked. CheckStatus
 * reads the status answer with ApplyStatusAnswer and returns the agent code it names. CheckWeb
 * uses that code for the agent's scripts when no agent was given. CheckList turns a JSON list
 * answer into rows or a failure line, and CheckPauseMenu then warns about pause reasons the menu
 * would leave out.
 */
#include "check/web_check.h"

#include "core/text.h"
#include "webservice/http_get.h"
#include "webservice/json_answer.h"
#include "webservice/status_answer.h"

namespace daduzo::check {

namespace {

constexpr char kSection[] = "web service";

// An answer in one short line, for a report that says it does not read.
std::string Shown(const std::string& answer) {
    // Counts characters, not bytes. Bytes of the form 10xxxxxx continue a UTF-8 character, so a
    // multi-byte character counts once and is never cut in its middle. When the 61st character
    // starts, "..." replaces the rest.
    constexpr std::size_t kMax = 60;
    std::string out;
    std::size_t chars = 0;
    for (const char c : answer) {
        const bool starts_char = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        if (starts_char && ++chars > kMax) {
            out += "...";
            break;
        }
        // Line breaks become spaces so the answer stays on one report line.
        out += (c == '\r' || c == '\n') ? ' ' : c;
    }
    return "\"" + out + "\"";
}

class Asker {
  public:
    Asker(const AgentState& state, Report& report) : state_(state), report_(report) {}

    // The answer, or nothing when the script did not answer (reported here).
    // After a failure the rest are skipped: one line says the service is down.
    std::optional<std::string> Ask(const char* script, std::vector<QueryParam> query) {
        // Once one script has failed, nothing more is asked. Each later script reports one short
        // skip line, so the report shows a single failure line for a service that is down.
        if (down_) {
            Skip(script, "not asked: the web service did not answer");
            return std::nullopt;
        }
        // The query text is rendered here because `query` is moved into the fetch request on the
        // next line.
        const std::string asked = Query(query);
        const WebAnswer answer = transport_.Fetch({state_.UrlBase + script, std::move(query)});
        if (!answer.ok) {
            down_ = true;
            report_.Add(kSection, script, Verdict::kFail,
                        "no answer from " + state_.UrlBase + script + asked + ": " + answer.error);
            return std::nullopt;
        }
        return answer.text;
    }

    void Skip(const char* script, const std::string& why) {
        // While the service is down, the down message replaces whatever reason the caller gave.
        report_.Add(kSection, script, Verdict::kSkip,
                    down_ ? "not asked: the web service did not answer" : why);
    }

    // Not asked for want of something the administrator can give.
    void Unconfirmed(const char* script, const std::string& why, const std::string& confirm) {
        // A script left unasked because the service is down is reported as a plain skip, not as
        // something the administrator could confirm.
        if (down_) return Skip(script, why);
        report_.AddUnconfirmed(kSection, script, why, confirm);
    }

    // "?name=value&..." as it reads, for the report.
    static std::string Query(const std::vector<QueryParam>& query) {
        std::string out;
        for (std::size_t i = 0; i < query.size(); ++i) {
            // Names and values go in as they stand, with no escaping. For example,
            // {{"ramal","200"}} gives "?ramal=200" and two parameters give "?a=1&b=2".
            out += (i == 0 ? "?" : "&") + query[i].name + "=" + query[i].value;
        }
        return out;
    }

  private:
    const AgentState& state_;
    Report& report_;
    CurlWebTransport transport_;
    // Per Asker: only the scripts asked through the same Asker are skipped after a failure.
    bool down_ = false;
};

// The agent the answer names, when it names one.
std::string CheckStatus(Asker& ask, const AgentState& state, Report& report) {
    const char* script = "cxGetAtendInfo.php";
    const std::vector<QueryParam> query{{"ramal", state.Ramal}};
    const auto answer = ask.Ask(script, query);
    if (!answer) return {};
    // The answer is read into a fresh AgentState, so checking never changes the program's own
    // state.
    AgentState read;
    ApplyStatusAnswer(*answer, read);
    // ApplyStatusAnswer sets StatusLogin from the "login!" line; an empty value means the answer
    // had none.
    if (read.StatusLogin.empty()) {
        report.Add(kSection, script, Verdict::kFail,
                   "answered, but with no \"login!\" line: " + Shown(*answer));
        return {};
    }
    std::string text = "ramal=" + state.Ramal + " answered: login " + read.StatusLogin;
    if (!read.CodAgente.empty()) text += ", agent " + read.CodAgente;
    if (!read.NomeAgente.empty()) text += " (" + read.NomeAgente + ")";
    if (!read.Bina.empty()) text += ", call from " + read.Bina;
    report.Add(kSection, script, Verdict::kOk, text);
    // Can be empty even after an OK line, when the answer names no agent.
    return read.CodAgente;
}

// A JSON list answer: its rows, or a failure naming what is wrong.
std::optional<JsonRows> CheckList(Asker& ask, const char* script, std::vector<QueryParam> query,
                                  const char* rows, Report& report) {
    const std::string item = script;
    // Rendered before the move below, for the OK line.
    const std::string asked = Asker::Query(query);
    const auto answer = ask.Ask(script, std::move(query));
    if (!answer) return std::nullopt;
    const auto list = ReadJsonList(*answer);
    if (!list) {
        report.Add(kSection, item, Verdict::kFail,
                   "answered, but not with a JSON list: " + Shown(*answer));
        return std::nullopt;
    }
    for (std::size_t i = 0; i < list->size(); ++i) {
        // Report positions count from 1, so the first element that is not an object is named as
        // element 1.
        if (!(*list)[i]) {
            report.Add(kSection, item, Verdict::kFail,
                       "answered, but element " + std::to_string(i + 1) +
                           " of the list is not a JSON object: " + Shown(*answer));
            return std::nullopt;
        }
    }
    report.Add(kSection, item, Verdict::kOk,
               (asked.empty() ? "" : asked.substr(1) + " ") +
                   "answered: " + std::to_string(list->size()) + " " + rows);
    return list;
}

// The pause menu leaves out reasons without a whole-number id and a description.
void CheckPauseMenu(const JsonRows& rows, Report& report) {
    std::size_t usable = 0;
    for (const auto& row : rows) {
        // A row counts when it has at least two fields, the first a whole number and the second
        // not empty. Rows ["1","Lunch"] and ["x","Coffee"] give usable = 1 and a warning that 1
        // reason is left out.
        if (row->size() >= 2 && text::IsWholeNumber((*row)[0]) && !(*row)[1].empty()) ++usable;
    }
    // An empty list is a warning, not a failure: the service answered correctly but offers nothing
    // to pause with.
    if (rows.empty()) {
        report.Add(kSection, "pause menu", Verdict::kWarn, "empty: the agent cannot pause");
    } else if (usable < rows.size()) {
        report.Add(kSection, "pause menu", Verdict::kWarn,
                   std::to_string(rows.size() - usable) +
                       " reason(s) left out of the menu: no whole-number id or no description");
    }
}

}  // namespace

std::string CheckWeb(const AgentState& state, std::string agent, Report& report) {
    Asker ask(state, report);
    constexpr char kNoRamal[] = "not asked: no extension (Ramal:=)";
    if (state.Ramal.empty()) {
        ask.Skip("cxGetAtendInfo.php", kNoRamal);
    } else {
        const std::string named = CheckStatus(ask, state, report);
        // An agent given by the caller wins over the one the status answer names.
        if (agent.empty()) agent = named;
    }

    if (const auto answer = ask.Ask("cxGetPendencia.php", {})) {
        report.Add(kSection, "cxGetPendencia.php", Verdict::kOk,
                   answer->empty() ? "answered with empty text (no queue line shown)"
                                   : "answered: " + Shown(*answer));
    }
    if (const auto pausas = CheckList(ask, "cxListaPausa.php", {}, "pause reason(s)", report)) {
        CheckPauseMenu(*pausas, report);
    }
    if (agent.empty()) {
        // Both agent scripts need an agent code, so each is reported as unconfirmed, with the
        // option that supplies one.
        for (const char* script : {"cxListaFilaAgente.php", "cxGetAgente.php"}) {
            ask.Unconfirmed(script, "not asked: no agent known at this extension",
                            "name the agent with --agent CODE");
        }
    } else {
        // The rows are not used further; only the report line matters here.
        CheckList(ask, "cxListaFilaAgente.php", {{"agente", "Agent/" + agent}}, "queue(s)", report);
        const std::vector<QueryParam> query{{"agente", "Agent/" + agent}};
        if (const auto name = ask.Ask("cxGetAgente.php", query)) {
            // An empty name is a warning rather than a failure: the script answered, but the
            // server does not know the agent.
            report.Add(kSection, "cxGetAgente.php", name->empty() ? Verdict::kWarn : Verdict::kOk,
                       "agente=Agent/" + agent + " answered " +
                           (name->empty() ? "with no name: the server does not know the agent"
                                          : Shown(*name)));
        }
    }
    if (state.Ramal.empty()) {
        ask.Skip("cxListaAtendRamal.php", kNoRamal);
    } else {
        CheckList(ask, "cxListaAtendRamal.php", {{"ramal", state.Ramal}}, "recent call(s)", report);
    }
    // Returns the agent that was checked, whether it was given or named by the status answer.
    return agent;
}

}  // namespace daduzo::check
