#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

// The bytes of a web-service answer as the desk reads them. Plain text is
// Windows-1252, the desk's code page; JSON is compact and pure ASCII, a letter
// outside ASCII written as a \u escape, since the desk reads JSON through an
// ASCII step that would lose it otherwise.
namespace daduzo::service {

inline constexpr std::string_view kScriptBase = "/phpagi20/zerovEvivEderu/";

struct ScriptAnswer {
    int status = 200;
    std::string content_type = "text/plain; charset=windows-1252";
    std::string body;
};

// `utf8` as Windows-1252 text; a character the code page lacks becomes "?".
ScriptAnswer TextAnswer(std::string_view utf8, int status = 200);
ScriptAnswer JsonAnswer(const nlohmann::ordered_json& value);
// "true" or "false", the password check's answer.
ScriptAnswer TruthAnswer(bool yes);
// What a command did: its message when it worked ("OK"), "ERRO: " and the
// reason when it did not. Still a 200: the request itself was understood.
ScriptAnswer CommandAnswer(bool ok, std::string_view message);
// A request refused before anything was done: "ERRO: " and the reason.
ScriptAnswer Refusal(std::string_view reason, int status = 400);

}  // namespace daduzo::service
