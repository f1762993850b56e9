#pragma once

#include <string>
#include <string_view>

#include "service/query_string.h"
#include "service/script_answer.h"

// The thirteen scripts of the web service, one member each, taking the query
// values the desk sends (percent-decoded, otherwise as they came). The
// simulator and daduzo-server each implement them; AnswerScript reads the
// request the same way for both, so the two cannot drift apart.
//
// Threads: AnswerScript runs on the caller's thread and calls `scripts` there.
namespace daduzo::service {

class CallCentreScripts {
  public:
    virtual ~CallCentreScripts() = default;

    virtual ScriptAnswer GetAtendInfo(const std::string& ramal) = 0;
    virtual ScriptAnswer ListaFilaAgente(const std::string& agente) = 0;
    virtual ScriptAnswer GetAgente(const std::string& agente) = 0;
    virtual ScriptAnswer ListaAtendRamal(const std::string& ramal) = 0;
    virtual ScriptAnswer ListaPausa() = 0;
    virtual ScriptAnswer GetPendencia() = 0;

    virtual ScriptAnswer LoginAgente(const std::string& fila, const std::string& ramal,
                                     const std::string& agente, const std::string& senha) = 0;
    virtual ScriptAnswer GetLogin(const std::string& agente, const std::string& senha) = 0;
    virtual ScriptAnswer LogOffAgente(const std::string& agente) = 0;
    virtual ScriptAnswer PausaAgente(const std::string& fila, const std::string& agente,
                                     const std::string& pausa, const std::string& motivo) = 0;
    virtual ScriptAnswer GetAtendAutomatico(const std::string& agente) = 0;
    virtual ScriptAnswer SetCommand(const std::string& command, const std::string& canal) = 0;
    virtual ScriptAnswer SetLigacao(const std::string& numero, const std::string& canal) = 0;
};

// `script` is the name after kScriptBase ("cxGetAtendInfo.php"). A missing
// parameter is refused (400) and an unknown script is a 404, each with an
// "ERRO: " text; otherwise the script's own answer.
ScriptAnswer AnswerScript(std::string_view script, const Query& query, CallCentreScripts& scripts);

// The answer to a query whose percent-encoding is broken.
ScriptAnswer MalformedQuery();

}  // namespace daduzo::service
