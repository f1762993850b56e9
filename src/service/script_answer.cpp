/*
 * Builds the answers the scripts send: plain text converted from UTF-8 to Windows-1252, JSON
 * dumped compact with ASCII-only escapes, and refusals prefixed with "ERRO: ". TruthAnswer and
 * CommandAnswer are thin forms of TextAnswer and Refusal.
 */
#include "service/script_answer.h"

#include "core/text.h"

namespace daduzo::service {

ScriptAnswer TextAnswer(std::string_view utf8, int status) {
    return {status, "text/plain; charset=windows-1252", text::Utf8ToCp1252Lossy(utf8)};
}

ScriptAnswer JsonAnswer(const nlohmann::ordered_json& value) {
    // A malformed byte must not throw away the whole answer.
    return {200, "application/json",
            value.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace)};
}

ScriptAnswer TruthAnswer(bool yes) {
    return TextAnswer(yes ? "true" : "false");
}

ScriptAnswer CommandAnswer(bool ok, std::string_view message) {
    // A failed command goes through Refusal with an explicit 200, so only the "ERRO: " prefix
    // tells it apart.
    return ok ? TextAnswer(message) : Refusal(message, 200);
}

ScriptAnswer Refusal(std::string_view reason, int status) {
    return TextAnswer("ERRO: " + std::string(reason), status);
}

}  // namespace daduzo::service
