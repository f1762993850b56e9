#pragma once

#include <string>

namespace daduzo {

// What the three windows ask of the call-centre web service: the directory
// queries and the agent commands. The program hands them Agente (see
// agente_call_center.h); presenter tests hand them a recording fake.
//
// User-interface thread only; every call blocks for its request. The JSON
// queries throw when the answer is not an array of objects.
class CallCenter {
  public:
    virtual ~CallCenter() = default;

    virtual void ListaFilaAgente(const std::string& agente) = 0;
    virtual void GetAgente(const std::string& agente) = 0;
    virtual void ListaAtendRamal(const std::string& ramal) = 0;
    virtual void ListaPausa() = 0;

    virtual void LoginAgente(const std::string& filas, const std::string& agente,
                             const std::string& senha) = 0;
    virtual bool GetLogin(const std::string& agente, const std::string& senha) = 0;
    virtual void LogOffAgente(const std::string& agente) = 0;
    virtual void PausaAgente(const std::string& filas, const std::string& agente,
                             const std::string& pausa, const std::string& motivo) = 0;
    virtual void GetAtendAutomatico() = 0;
    virtual void SetCommand(const std::string& command) = 0;
    virtual void SetLigacao(const std::string& numero) = 0;
};

}  // namespace daduzo
