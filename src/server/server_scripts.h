#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <semaphore>
#include <string>

#include "server/directory.h"
#include "server/telephony.h"
#include "service/call_centre_scripts.h"

// The thirteen scripts as daduzo-server answers them: every value checked
// before it is used (an invalid one is a 400 with "ERRO: ..." and changes
// nothing), people from the Directory, telephony from Telephony, and the
// answers in the formats the desk reads (service/).
//
// Thread-safe: the web front calls it from its request threads at once.
namespace daduzo::server {

class ServerScripts : public service::CallCentreScripts {
  public:
    struct Deps {
        Telephony& telephony;
        Directory& directory;
        std::function<std::int64_t()> now;  // epoch seconds
        // Slow password hashes running at once; more wait, then get a 503.
        std::ptrdiff_t password_checks = 2;
        std::chrono::milliseconds password_wait{5000};
    };
    explicit ServerScripts(Deps deps);

    using Answer = service::ScriptAnswer;
    Answer GetAtendInfo(const std::string& ramal) override;
    Answer ListaFilaAgente(const std::string& agente) override;
    Answer GetAgente(const std::string& agente) override;
    Answer ListaAtendRamal(const std::string& ramal) override;
    Answer ListaPausa() override;
    Answer GetPendencia() override;
    Answer LoginAgente(const std::string& fila, const std::string& ramal, const std::string& agente,
                       const std::string& senha) override;
    Answer GetLogin(const std::string& agente, const std::string& senha) override;
    Answer LogOffAgente(const std::string& agente) override;
    Answer PausaAgente(const std::string& fila, const std::string& agente, const std::string& pausa,
                       const std::string& motivo) override;
    Answer GetAtendAutomatico(const std::string& agente) override;
    Answer SetCommand(const std::string& command, const std::string& canal) override;
    Answer SetLigacao(const std::string& numero, const std::string& canal) override;

    static constexpr std::size_t kRecentCalls = 50;

  private:
    // The password check through the gate; nullopt when the gate stayed shut.
    std::optional<bool> PasswordMatches(const std::string& code, const std::string& senha);
    // The agent a command names, or the refusal to answer.
    std::optional<AgentRecord> KnownAgent(const std::string& agente, Answer& refusal);
    std::optional<std::string> PauseIdOf(const std::string& reason_text);
    Answer Run(const std::function<CommandResult()>& command);

    Deps deps_;
    std::counting_semaphore<64> password_gate_;
};

}  // namespace daduzo::server
