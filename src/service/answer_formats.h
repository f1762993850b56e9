#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What the status, list and text answers hold, and the text each becomes.
// Text is UTF-8 here; script_answer.h turns it into the bytes on the wire.
// JSON member order is significant: the desk reads members by position.
namespace daduzo::service {

// One extension's status, the answer of cxGetAtendInfo.php.
struct AtendInfo {
    struct Member {
        std::string name;
        std::string code;  // bare ("1001"); the answer writes "Agent/1001"
    };
    struct Pause {
        std::string reason;  // the reason's id, as text; empty when it has none
        std::int64_t seconds = 0;
    };
    struct Call {
        std::string numero;
        std::string fila;  // empty for a call the agent placed ("Dial" on the wire)
        bool ringing = false;
        std::int64_t seconds = 0;  // connected for; not shown while ringing
        std::string dac;
        std::string consulta;
    };
    bool logged_in = false;
    std::optional<Member> member;  // the agent at the extension, or the last one there
    std::optional<Pause> pause;
    bool automatic = false;
    std::optional<Call> call;
    std::vector<std::string> queues;
};

// One "key!value" line per item, ending in CR LF, every item always present so
// that the desk never keeps a value the server has dropped.
std::string AtendInfoText(const AtendInfo& info);

// cxListaFilaAgente.php: {"agente":"Agent/<code>","fila":<queue>} per queue.
nlohmann::ordered_json QueueListJson(const std::string& code,
                                     const std::vector<std::string>& queues);

struct RecentCallRow {
    std::int64_t started = 0;  // epoch seconds; shown as the local time of day
    std::int64_t seconds = 0;
    std::string dac;
    std::string fila;
    std::string numero;
};
// cxListaAtendRamal.php: {"hora","duracao","dac","fila","numero"} per call.
nlohmann::ordered_json RecentCallsJson(const std::vector<RecentCallRow>& rows);

// cxListaPausa.php: {"id":<number>,"descricao":<text>} per reason.
nlohmann::ordered_json PauseListJson(const std::vector<std::pair<int, std::string>>& reasons);

// cxGetPendencia.php, which the desk shows after "Filas: ": "name(count)" per
// queue, separated by one space.
std::string PendenciaText(const std::vector<std::pair<std::string, int>>& waiting);

}  // namespace daduzo::service
