#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/clock.h"

namespace daduzo {

// One screen-pop template for one DAC ("WebDac:=" line).
struct WebDacEntry {
    std::string dac;
    std::string templ;
    bool operator==(const WebDacEntry&) const = default;
};

// One pause reason as the server lists it.
struct Pausa {
    std::string id;
    std::string descricao;
    bool operator==(const Pausa&) const = default;
};

// One entry of the pause menu: a reason's description and its id as tag.
struct PausaMenuItem {
    std::string caption;
    int tag = 0;
    bool operator==(const PausaMenuItem&) const = default;
};

// One recent call: the five values in the order the server sends them.
using Ligacao = std::array<std::string, 5>;

using Key16 = std::array<std::uint8_t, 16>;

// Everything the program knows about the agent, the call and its settings.
//
// Owned by the user-interface thread: every handler, timer tick and AMI rule
// runs there, so nothing here is locked. Texts are UTF-8; an empty text means
// the fact is absent; server numbers are kept as decimal text.
struct AgentState {
    // Settings from config.ini.
    std::string Ramal;
    std::string Canal;
    std::string Serv;
    std::string UserSrv;
    std::string PassSrv;
    // The NATS broker that replaces the AMI session when set (daduzo-bridge
    // publishes the events there), and its user, stored enciphered.
    std::string Nats;
    std::string UserNats;
    std::string PassNats;
    std::string OnTop;
    std::string Web;
    std::string Versao;
    std::vector<WebDacEntry> WebDac;
    // Desktop cues: "N" turns the notification / the tray icon off, "S" also
    // raises the main window on a new call.
    std::string Notifica;
    std::string Bandeja;
    std::string Destaca;
    // Telephone links: what a leading "+" becomes (its digits; empty drops
    // it), and "S" to dial a link at once when no call is up.
    std::string PrefixoInternacional;
    std::string DiscaLink;
    // The most the log's file may take in log mode, in MB ("256" when unset).
    std::string LimiteLog;

    // Derived at start.
    std::string UrlBase;
    bool ModoLog = false;
    Key16 ChaveCripto{};

    // Agent and queues.
    std::string CodAgente;
    std::string NomeAgente;
    std::string StatusLogin;
    std::string ListaFila;
    std::vector<std::string> FilasAgente;
    std::vector<Pausa> Pausas;
    std::vector<Ligacao> Ligacoes;

    // Pause and answering mode.
    std::string EmPausa;
    std::string PausaMotivo;
    std::string PausaTempo;
    std::string TipoAtendimento;
    bool ContaPausa = false;

    // Current call.
    std::string Bina;
    std::string BinaFila;
    std::string BinaDac;
    std::string BinaTempo;
    std::string Consulta;
    std::string UltimoNumero;
    bool ContaAtend = false;

    // Refresh request, carried out by the refresh timer. (BufferAMI, the
    // unframed AMI text, lives in the framer that owns it.)
    bool AtualizaPendente = false;
    TimePoint AtualizaHora{};
    TimePoint AtualizaPrimeira{};  // the first request the pending refresh serves
};

// Requests a status refresh: the flag first, then the time.
inline void RequestRefresh(AgentState& state, const Clock& clock) {
    const TimePoint now = clock.now();
    if (!state.AtualizaPendente) state.AtualizaPrimeira = now;
    state.AtualizaPendente = true;
    state.AtualizaHora = now;
}

}  // namespace daduzo
