/*
 * Routes a script name to the matching CallCentreScripts method. A static table maps each name to
 * a wrapper built by Needs, which pulls the named query parameters in order and passes them as
 * strings to the method. AnswerScript looks the name up and runs the wrapper, so a method is only
 * ever called with all its arguments present.
 */
#include "service/call_centre_scripts.h"

#include <array>
#include <functional>
#include <map>
#include <tuple>

namespace daduzo::service {

namespace {

using Script = std::function<ScriptAnswer(const Query&, CallCentreScripts&)>;

// A script that needs the named parameters, in order; a missing one is a 400.
template <std::size_t N, class F>
Script Needs(const char* const (&names)[N], F f) {
    // Capturing `names` by reference holds because every list passed is a namespace-scope array
    // with static storage.
    return [&names, f](const Query& q, CallCentreScripts& s) -> ScriptAnswer {
        std::array<std::string, N> values;
        for (std::size_t i = 0; i < N; ++i) {
            auto v = q.Get(names[i]);
            if (!v) return Refusal("parâmetro " + std::string(names[i]) + " ausente.");
            values[i] = std::move(*v);
        }
        // std::apply spreads the array as arguments, so kLogin's four values reach LoginAgente as
        // (fila, ramal, agente, senha); mem_fn lets f(s, ...) call s.LoginAgente(...).
        return std::apply([&](auto&... v) { return f(s, v...); }, values);
    };
}

constexpr const char* kRamal[] = {"ramal"};
constexpr const char* kAgente[] = {"agente"};
constexpr const char* kLogin[] = {"fila", "ramal", "agente", "senha"};
constexpr const char* kGetLogin[] = {"agente", "senha"};
constexpr const char* kPausa[] = {"fila", "agente", "pausa", "motivoPausa"};
constexpr const char* kCommand[] = {"command", "canal"};
constexpr const char* kLigacao[] = {"numero", "canal"};

using S = CallCentreScripts;

const std::map<std::string, Script, std::less<>>& Scripts() {
    // Built once on first use; std::less<> lets AnswerScript look up a string_view without making
    // a string. cxListaPausa and cxGetPendencia read no parameters, so any query suits them.
    static const std::map<std::string, Script, std::less<>> scripts = {
        {"cxGetAtendInfo.php", Needs(kRamal, std::mem_fn(&S::GetAtendInfo))},
        {"cxListaFilaAgente.php", Needs(kAgente, std::mem_fn(&S::ListaFilaAgente))},
        {"cxGetAgente.php", Needs(kAgente, std::mem_fn(&S::GetAgente))},
        {"cxListaAtendRamal.php", Needs(kRamal, std::mem_fn(&S::ListaAtendRamal))},
        {"cxListaPausa.php", [](const Query&, S& s) { return s.ListaPausa(); }},
        {"cxGetPendencia.php", [](const Query&, S& s) { return s.GetPendencia(); }},
        {"loginAgenteCTI.php", Needs(kLogin, std::mem_fn(&S::LoginAgente))},
        {"cxGetLogin.php", Needs(kGetLogin, std::mem_fn(&S::GetLogin))},
        {"logOffAgenteCTI.php", Needs(kAgente, std::mem_fn(&S::LogOffAgente))},
        {"pausaAgenteCTI.php", Needs(kPausa, std::mem_fn(&S::PausaAgente))},
        {"cxGetAtendAutomatico.php", Needs(kAgente, std::mem_fn(&S::GetAtendAutomatico))},
        {"cxSetCommand.php", Needs(kCommand, std::mem_fn(&S::SetCommand))},
        {"cxSetLigacao.php", Needs(kLigacao, std::mem_fn(&S::SetLigacao))},
    };
    return scripts;
}

}  // namespace

ScriptAnswer AnswerScript(std::string_view script, const Query& query, CallCentreScripts& scripts) {
    const auto& all = Scripts();
    const auto it = all.find(script);
    // Names are matched exactly, letter case included.
    if (it == all.end()) return Refusal("script desconhecido.", 404);
    return it->second(query, scripts);
}

// Uses Refusal's default status, the same one Needs gives for a missing parameter.
ScriptAnswer MalformedQuery() {
    return Refusal("consulta com codificação inválida.");
}

}  // namespace daduzo::service
