/*
 * Adapts the call-centre model to the web service's answers. Desktop scripts go through
 * service::AnswerScript, which dispatches to a SimScripts wrapper that calls the model and wraps
 * each result in the matching answer format. Control actions under /sim/ are matched by name in
 * AnswerControl. They validate their query values with Number, act through SimControl, and answer
 * through ControlResult: 200 with "result" on success, 400 with "error" on failure. Every function
 * here runs on the simulator's thread and only builds the answer.
 */
#include "web_service.h"

#include "service/call_centre_scripts.h"

namespace daduzo::sim {

namespace {

using nlohmann::ordered_json;
using service::CommandAnswer;
using service::JsonAnswer;
using service::TextAnswer;

// Desk commands get the service's command format, not the JSON that control endpoints use.
WebAnswer Result(const Outcome& outcome) {
    return CommandAnswer(outcome.ok, outcome.message);
}

// The thirteen scripts over the model; the values reach it as the desk sent them.
class SimScripts : public service::CallCentreScripts {
  public:
    // Holds only a reference; AnswerScript builds one per request, so it never outlives the call.
    explicit SimScripts(CallCentre& centre) : c_(centre) {}

    WebAnswer GetAtendInfo(const std::string& ramal) override {
        return TextAnswer(c_.AtendInfo(ramal));
    }
    WebAnswer ListaFilaAgente(const std::string& agente) override {
        return JsonAnswer(c_.ListaFilaAgente(agente));
    }
    WebAnswer GetAgente(const std::string& agente) override {
        return TextAnswer(c_.NomeAgente(agente));
    }
    WebAnswer ListaAtendRamal(const std::string& ramal) override {
        return JsonAnswer(c_.ListaAtendRamal(ramal));
    }
    WebAnswer ListaPausa() override { return JsonAnswer(c_.ListaPausa()); }
    WebAnswer GetPendencia() override { return TextAnswer(c_.Pendencia()); }
    WebAnswer LoginAgente(const std::string& fila, const std::string& ramal,
                          const std::string& agente, const std::string& senha) override {
        return Result(c_.Login(fila, ramal, agente, senha));
    }
    WebAnswer GetLogin(const std::string& agente, const std::string& senha) override {
        // The password check answers with the service's truth format, not an Outcome.
        return service::TruthAnswer(c_.CheckPassword(agente, senha));
    }
    WebAnswer LogOffAgente(const std::string& agente) override { return Result(c_.Logoff(agente)); }
    // The first argument is accepted for the interface but not passed to the model.
    WebAnswer PausaAgente(const std::string&, const std::string& agente, const std::string& pausa,
                          const std::string& motivo) override {
        return Result(c_.Pausa(agente, pausa, motivo));
    }
    WebAnswer GetAtendAutomatico(const std::string& agente) override {
        return Result(c_.ToggleAnswerMode(agente));
    }
    WebAnswer SetCommand(const std::string& command, const std::string& canal) override {
        return Result(c_.Command(command, canal));
    }
    WebAnswer SetLigacao(const std::string& numero, const std::string& canal) override {
        return Result(c_.Dial(numero, canal));
    }

  private:
    CallCentre& c_;
};

WebAnswer ControlResult(const Outcome& outcome) {
    ordered_json body = {{"ok", outcome.ok}};
    // ordered_json keeps "ok" first, e.g. {"ok":false,"error":"ramal missing"}.
    body[outcome.ok ? "result" : "error"] = outcome.message;
    return {outcome.ok ? 200 : 400, "application/json", body.dump()};
}

WebAnswer BadControl(const std::string& message) {
    return ControlResult(Outcome::Error(message));
}

// Rejects a missing or empty value, trailing characters ("12s" parses 2 of 3 characters), values
// out of range, and NaN, because the negated range test fails for it. std::stod's own out_of_range
// and invalid_argument errors are caught and also give nullopt.
std::optional<double> Number(const std::optional<std::string>& s, double min, double max) {
    if (!s || s->empty()) return std::nullopt;
    std::size_t used = 0;
    try {
        const double v = std::stod(*s, &used);
        if (used != s->size() || !(v >= min && v <= max)) return std::nullopt;
        return v;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The five characters that matter in HTML text and attributes are replaced, so query values cannot
// break the page's markup.
std::string HtmlEscape(const std::string& s) {
    std::string out;
    for (const char c : s) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// A caller's record, so that the screen pop of a trial run opens something.
WebAnswer Ficha(const Query& q) {
    std::string rows;
    // A parameter that is absent shows as an empty cell.
    for (const char* name : {"bina", "fila", "dac", "ramal"}) {
        rows += "<tr><th>" + std::string(name) + "</th><td>" +
                HtmlEscape(q.Get(name).value_or("")) + "</td></tr>\n";
    }
    return {200, "text/html; charset=utf-8",
            "<!DOCTYPE html>\n<html lang=\"pt-BR\"><head><meta charset=\"utf-8\">"
            "<title>Ficha do cliente</title></head>\n<body><h1>Ficha do cliente</h1>\n<table>\n" +
                rows + "</table></body></html>\n"};
}

WebAnswer Call(const Query& q, SimControl& control) {
    int duration = 0;
    // An absent duration stays 0. One that is present but empty or out of range is refused, and
    // fractions are truncated (2.7 becomes 2).
    if (q.Get("duration")) {
        const auto d = Number(q.Get("duration"), 1, 86400);
        if (!d) return BadControl("duration must be 1 to 86400 seconds");
        duration = static_cast<int>(*d);
    }
    return ControlResult(
        control.traffic().OfferRandomCall(q.Get("queue"), q.Get("number"), q.Get("dac"), duration));
}

WebAnswer TrafficInterval(const Query& q, SimControl& control) {
    const auto interval = q.Get("interval");
    if (!interval) return BadControl("interval missing: give MIN-MAX seconds, or 0 to stop");
    // "20-40" gives 20 to 40, and "30" with no dash gives 30 to 30. "0" alone stops the callers.
    // "0-5" and "40-20" are refused by the check below.
    const auto dash = interval->find('-');
    const auto lo = Number(interval->substr(0, dash), 0, 86400);
    const auto hi = dash == std::string::npos ? lo : Number(interval->substr(dash + 1), 0, 86400);
    if (!lo || !hi || *hi < *lo || (*lo == 0 && *hi != 0)) {
        return BadControl("interval must be MIN-MAX seconds (1 or more), or 0 to stop");
    }
    control.traffic().SetCallInterval(static_cast<int>(*lo), static_cast<int>(*hi));
    // The answer echoes the interval text as given, not the truncated integers.
    return ControlResult({true, *interval});
}

WebAnswer Stats(const SimStats& stats) {
    ordered_json scripts = ordered_json::object();
    // One object per script name, in the map's sorted order.
    for (const auto& [name, c] : stats.scripts) {
        scripts[name] = {{"requests", c.requests}, {"first", c.first}, {"latest", c.latest}};
    }
    const ordered_json body = {{"scripts", scripts},
                               {"noise_events", stats.noise_events},
                               {"ami_logins", stats.ami_logins}};
    return {200, "application/json", body.dump()};
}

}  // namespace

WebAnswer AnswerScript(std::string_view script, const Query& query, CallCentre& centre) {
    // A fresh wrapper per request binds the scripts to the current model.
    SimScripts scripts(centre);
    return service::AnswerScript(script, query, scripts);
}

WebAnswer AnswerControl(std::string_view action, const Query& q, SimControl& control) {
    // Actions are matched in order by exact name; anything unmatched falls through to the 404
    // below.
    if (action == "state") return {200, "application/json", control.centre().State().dump()};
    if (action == "stats") return Stats(control.Stats());
    if (action == "call") return Call(q, control);
    if (action == "hangup") {
        const auto ramal = q.Get("ramal");
        if (!ramal) return BadControl("ramal missing");
        return ControlResult(control.centre().CallerHangup(*ramal));
    }
    if (action == "noise") {
        // A missing rate fails Number, so the dereference of q.Get("rate") below only runs once a
        // value is known to be present.
        const auto rate = Number(q.Get("rate"), 0, 10000);
        if (!rate) return BadControl("rate must be 0 to 10000 events per second");
        control.traffic().SetNoiseRate(*rate);
        return ControlResult({true, *q.Get("rate")});
    }
    if (action == "traffic") return TrafficInterval(q, control);
    if (action == "ami") {
        // Fractional seconds are truncated before TakeAmiDown, so 1.9 takes the server down for 1
        // second.
        const auto down = Number(q.Get("down"), 1, 600);
        if (!down) return BadControl("down must be 1 to 600 seconds");
        control.TakeAmiDown(static_cast<int>(*down));
        return ControlResult({true, *q.Get("down")});
    }
    if (action == "ficha") return Ficha(q);
    // A fixed body, since there is no Outcome to build one from.
    return {404, "application/json", R"({"ok":false,"error":"unknown control endpoint"})"};
}

}  // namespace daduzo::sim
