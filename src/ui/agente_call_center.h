/*
 * Adapts the windows' CallCenter interface to the web-service client by forwarding each call
 * unchanged, with its callback moved along. The four directory queries go to DirectoryQueries and
 * the seven agent commands go to AgentCommands. It keeps no state beyond the two references, so
 * when and how the callbacks run is decided by those two objects.
 */
#pragma once

#include "ui/call_center.h"
#include "webservice/agent_commands.h"
#include "webservice/directory_queries.h"

namespace daduzo {

// The windows' CallCenter on the real web-service client. Holds references:
// the queries and commands must outlive it.
class AgenteCallCenter final : public CallCenter {
  public:
    AgenteCallCenter(DirectoryQueries& queries, AgentCommands& commands)
        : q_(queries), c_(commands) {}

    void ListaFilaAgente(const std::string& agente, RequestDone done) override {
        q_.ListaFilaAgente(agente, std::move(done));
    }
    void GetAgente(const std::string& agente, RequestDone done) override {
        q_.GetAgente(agente, std::move(done));
    }
    void ListaAtendRamal(const std::string& ramal, RequestDone done) override {
        q_.ListaAtendRamal(ramal, std::move(done));
    }
    void ListaPausa(PausasDone done) override { q_.ListaPausa(std::move(done)); }

    // No extension is passed here: the window's login carries only queues, agent and password,
    // while the script's LoginAgente also takes a ramal.
    void LoginAgente(const std::string& filas, const std::string& agente, const std::string& senha,
                     RequestDone done) override {
        c_.LoginAgente(filas, agente, senha, std::move(done));
    }
    void GetLogin(const std::string& agente, const std::string& senha, LoginDone done) override {
        c_.GetLogin(agente, senha, std::move(done));
    }
    void LogOffAgente(const std::string& agente, RequestDone done) override {
        c_.LogOffAgente(agente, std::move(done));
    }
    void PausaAgente(const std::string& filas, const std::string& agente, const std::string& pausa,
                     const std::string& motivo, RequestDone done) override {
        c_.PausaAgente(filas, agente, pausa, motivo, std::move(done));
    }
    // These commands take no agent code from the window, so whatever identifies the agent must
    // come from AgentCommands itself.
    void GetAtendAutomatico(RequestDone done) override { c_.GetAtendAutomatico(std::move(done)); }
    void SetCommand(const std::string& command, RequestDone done) override {
        c_.SetCommand(command, std::move(done));
    }
    void SetLigacao(const std::string& numero, RequestDone done) override {
        c_.SetLigacao(numero, std::move(done));
    }

  private:
    DirectoryQueries& q_;
    AgentCommands& c_;
};

}  // namespace daduzo
