#include "web_service.h"

#include <functional>
#include <map>

#include "core/text.h"

namespace daduzo::sim {

namespace {

using nlohmann::ordered_json;

WebAnswer Text(const std::string& utf8, int status = 200) {
    return {status, "text/plain; charset=windows-1252", text::Utf8ToCp1252Lossy(utf8)};
}

WebAnswer Json(const ordered_json& value) {
    return {200, "application/json", value.dump(-1, ' ', true)};
}

WebAnswer Missing(std::string_view name) {
    return Text("ERRO: parâmetro " + std::string(name) + " ausente.", 400);
}

WebAnswer Result(const Outcome& outcome) {
    return Text(outcome.ok ? outcome.message : "ERRO: " + outcome.message);
}

using Script = std::function<WebAnswer(const Query&, CallCentre&)>;

// A script that needs the named parameters, in order; a missing one is a 400.
template <std::size_t N, class F>
Script Needs(const char* const (&names)[N], F f) {
    return [&names, f](const Query& q, CallCentre& c) -> WebAnswer {
        std::array<std::string, N> values;
        for (std::size_t i = 0; i < N; ++i) {
            auto v = q.Get(names[i]);
            if (!v) return Missing(names[i]);
            values[i] = std::move(*v);
        }
        return std::apply([&](auto&... v) { return f(c, v...); }, values);
    };
}

constexpr const char* kRamal[] = {"ramal"};
constexpr const char* kAgente[] = {"agente"};
constexpr const char* kLogin[] = {"fila", "ramal", "agente", "senha"};
constexpr const char* kGetLogin[] = {"agente", "senha"};
constexpr const char* kPausa[] = {"fila", "agente", "pausa", "motivoPausa"};
constexpr const char* kCommand[] = {"command", "canal"};
constexpr const char* kLigacao[] = {"numero", "canal"};

const std::map<std::string, Script, std::less<>>& Scripts() {
    static const std::map<std::string, Script, std::less<>> scripts = {
        {"cxGetAtendInfo.php",
         Needs(kRamal, [](CallCentre& c, auto& r) { return Text(c.AtendInfo(r)); })},
        {"cxListaFilaAgente.php",
         Needs(kAgente, [](CallCentre& c, auto& a) { return Json(c.ListaFilaAgente(a)); })},
        {"cxGetAgente.php",
         Needs(kAgente, [](CallCentre& c, auto& a) { return Text(c.NomeAgente(a)); })},
        {"cxListaAtendRamal.php",
         Needs(kRamal, [](CallCentre& c, auto& r) { return Json(c.ListaAtendRamal(r)); })},
        {"cxListaPausa.php", [](const Query&, CallCentre& c) { return Json(c.ListaPausa()); }},
        {"cxGetPendencia.php", [](const Query&, CallCentre& c) { return Text(c.Pendencia()); }},
        {"loginAgenteCTI.php", Needs(kLogin, [](CallCentre& c, auto& f, auto& r, auto& a,
                                                auto& s) { return Result(c.Login(f, r, a, s)); })},
        {"cxGetLogin.php",
         Needs(kGetLogin, [](CallCentre& c, auto& a,
                             auto& s) { return Text(c.CheckPassword(a, s) ? "true" : "false"); })},
        {"logOffAgenteCTI.php",
         Needs(kAgente, [](CallCentre& c, auto& a) { return Result(c.Logoff(a)); })},
        {"pausaAgenteCTI.php", Needs(kPausa, [](CallCentre& c, auto&, auto& a, auto& p,
                                                auto& m) { return Result(c.Pausa(a, p, m)); })},
        {"cxGetAtendAutomatico.php",
         Needs(kAgente, [](CallCentre& c, auto& a) { return Result(c.ToggleAnswerMode(a)); })},
        {"cxSetCommand.php",
         Needs(kCommand, [](CallCentre& c, auto& cmd,
                            auto& canal) { return Result(c.Command(cmd, canal)); })},
        {"cxSetLigacao.php", Needs(kLigacao, [](CallCentre& c, auto& n,
                                                auto& canal) { return Result(c.Dial(n, canal)); })},
    };
    return scripts;
}

WebAnswer ControlResult(const Outcome& outcome) {
    ordered_json body = {{"ok", outcome.ok}};
    body[outcome.ok ? "result" : "error"] = outcome.message;
    return {outcome.ok ? 200 : 400, "application/json", body.dump()};
}

WebAnswer BadControl(const std::string& message) {
    return ControlResult(Outcome::Error(message));
}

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
    const auto dash = interval->find('-');
    const auto lo = Number(interval->substr(0, dash), 0, 86400);
    const auto hi = dash == std::string::npos ? lo : Number(interval->substr(dash + 1), 0, 86400);
    if (!lo || !hi || *hi < *lo || (*lo == 0 && *hi != 0)) {
        return BadControl("interval must be MIN-MAX seconds (1 or more), or 0 to stop");
    }
    control.traffic().SetCallInterval(static_cast<int>(*lo), static_cast<int>(*hi));
    return ControlResult({true, *interval});
}

WebAnswer Stats(const SimStats& stats) {
    ordered_json scripts = ordered_json::object();
    for (const auto& [name, c] : stats.scripts) {
        scripts[name] = {{"requests", c.requests}, {"first", c.first}, {"latest", c.latest}};
    }
    const ordered_json body = {{"scripts", scripts}, {"noise_events", stats.noise_events}};
    return {200, "application/json", body.dump()};
}

}  // namespace

WebAnswer AnswerScript(std::string_view script, const Query& query, CallCentre& centre) {
    const auto& scripts = Scripts();
    const auto it = scripts.find(script);
    if (it == scripts.end()) return Text("ERRO: script desconhecido.", 404);
    return it->second(query, centre);
}

WebAnswer AnswerControl(std::string_view action, const Query& q, SimControl& control) {
    if (action == "state") return {200, "application/json", control.centre().State().dump()};
    if (action == "stats") return Stats(control.Stats());
    if (action == "call") return Call(q, control);
    if (action == "hangup") {
        const auto ramal = q.Get("ramal");
        if (!ramal) return BadControl("ramal missing");
        return ControlResult(control.centre().CallerHangup(*ramal));
    }
    if (action == "noise") {
        const auto rate = Number(q.Get("rate"), 0, 10000);
        if (!rate) return BadControl("rate must be 0 to 10000 events per second");
        control.traffic().SetNoiseRate(*rate);
        return ControlResult({true, *q.Get("rate")});
    }
    if (action == "traffic") return TrafficInterval(q, control);
    if (action == "ami") {
        const auto down = Number(q.Get("down"), 1, 600);
        if (!down) return BadControl("down must be 1 to 600 seconds");
        control.TakeAmiDown(static_cast<int>(*down));
        return ControlResult({true, *q.Get("down")});
    }
    if (action == "ficha") return Ficha(q);
    return {404, "application/json", R"({"ok":false,"error":"unknown control endpoint"})"};
}

}  // namespace daduzo::sim
