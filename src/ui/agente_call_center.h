#pragma once

#include "ui/call_center.h"
#include "webservice/agente.h"

namespace daduzo {

// The windows' CallCenter on the real web-service client. Holds a reference:
// the Agente must outlive it.
class AgenteCallCenter final : public CallCenter {
  public:
    explicit AgenteCallCenter(Agente& agente) : a_(agente) {}

    void ListaFilaAgente(const std::string& agente) override { a_.ListaFilaAgente(agente); }
    void GetAgente(const std::string& agente) override { a_.GetAgente(agente); }
    void ListaAtendRamal(const std::string& ramal) override { a_.ListaAtendRamal(ramal); }
    void ListaPausa() override { a_.ListaPausa(); }

    void LoginAgente(const std::string& filas, const std::string& agente,
                     const std::string& senha) override {
        a_.LoginAgente(filas, agente, senha);
    }
    bool GetLogin(const std::string& agente, const std::string& senha) override {
        return a_.GetLogin(agente, senha);
    }
    void LogOffAgente(const std::string& agente) override { a_.LogOffAgente(agente); }
    void PausaAgente(const std::string& filas, const std::string& agente, const std::string& pausa,
                     const std::string& motivo) override {
        a_.PausaAgente(filas, agente, pausa, motivo);
    }
    void GetAtendAutomatico() override { a_.GetAtendAutomatico(); }
    void SetCommand(const std::string& command) override { a_.SetCommand(command); }
    void SetLigacao(const std::string& numero) override { a_.SetLigacao(numero); }

  private:
    Agente& a_;
};

}  // namespace daduzo
