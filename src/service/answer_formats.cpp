/*
 * Turns the answer structures into the text and JSON the desk reads. AtendInfoText writes every
 * line whatever the state, filling absent parts with empty fields so each line keeps its count of
 * "!" separators. The JSON builders use ordered_json so members keep the order written here.
 */
#include "service/answer_formats.h"

#include <ctime>
#include <string_view>

namespace daduzo::service {

namespace {

std::string ClockTime(std::int64_t epoch_seconds) {
    const auto seconds = static_cast<std::time_t>(epoch_seconds);
    std::tm local{};
    localtime_r(&seconds, &local);
    char out[16];
    // HH:MM:SS is eight characters plus the terminator, well inside the 16-byte buffer.
    std::strftime(out, sizeof out, "%H:%M:%S", &local);
    return out;
}

}  // namespace

std::string AtendInfoText(const AtendInfo& info) {
    std::string out;
    const auto line = [&out](std::string_view key, const std::string& value) {
        out.append(key).append("!").append(value).append("\r\n");
    };
    line("login", info.logged_in ? "Logado" : "Deslogado");
    // "!" alone keeps two empty fields, matching "name!Agent/1001"; likewise "N!!" for no pause
    // matches "S!<reason>!<seconds>".
    line("membername", info.member ? info.member->name + "!Agent/" + info.member->code : "!");
    line("pausa", info.pause ? "S!" + info.pause->reason + "!" + std::to_string(info.pause->seconds)
                             : "N!!");
    line("tipo_atendimento", info.automatic ? "1" : "0");
    const AtendInfo::Call* call = info.call ? &*info.call : nullptr;
    std::string fila;
    // An outbound call reads "Dial"; a ringing queue call reads, say, "5000 chamando", and
    // binatime stays empty until it connects.
    if (call) fila = call->fila.empty() ? "Dial" : call->fila;
    if (call && call->ringing) fila += " chamando";
    line("bina", call ? call->numero + "!" + fila : "!");
    line("binadac", call ? call->dac : "");
    line("binatime", call && !call->ringing ? std::to_string(call->seconds) : "");
    line("consulta", call ? call->consulta : "");
    std::string queues;
    // Each queue is followed by "|", so {"5000","5001"} gives "5000|5001|", the trailing form
    // SplitQueueList accepts.
    for (const auto& q : info.queues) queues += q + "|";
    line("listafila", queues);
    return out;
}

nlohmann::ordered_json QueueListJson(const std::string& code,
                                     const std::vector<std::string>& queues) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto& q : queues) out.push_back({{"agente", "Agent/" + code}, {"fila", q}});
    return out;
}

nlohmann::ordered_json RecentCallsJson(const std::vector<RecentCallRow>& rows) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto& r : rows) {
        out.push_back({{"hora", ClockTime(r.started)},
                       {"duracao", std::to_string(r.seconds)},
                       {"dac", r.dac},
                       {"fila", r.fila},
                       {"numero", r.numero}});
    }
    return out;
}

nlohmann::ordered_json PauseListJson(const std::vector<std::pair<int, std::string>>& reasons) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto& [id, text] : reasons) out.push_back({{"id", id}, {"descricao", text}});
    return out;
}

std::string PendenciaText(const std::vector<std::pair<std::string, int>>& waiting) {
    std::string out;
    for (const auto& [queue, count] : waiting) {
        if (!out.empty()) out += ' ';
        // {{"5000",2},{"5001",0}} gives "5000(2) 5001(0)"; an empty list gives an empty string.
        out += queue + "(" + std::to_string(count) + ")";
    }
    return out;
}

}  // namespace daduzo::service
