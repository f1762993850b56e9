#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/agent_state.h"

// Reading config.ini into the agent state. User-interface thread (start-up).
namespace daduzo {

// The file's lines as UTF-8. A byte-order mark selects UTF-8, UTF-16 LE or
// UTF-16 BE; without one the bytes are Windows-1252. Lines end at CR LF, a lone
// CR or a lone LF; a line end at the very end adds no empty line.
std::vector<std::string> DecodeConfigText(std::string_view bytes);

// Fills the settings of `state` from the lines and derives the rest:
// ModoLog, ChaveCripto, the deciphered UserSrv/PassSrv and UrlBase.
// A line is decided by the first key text found anywhere in it, keys tried in
// a fixed order, case-sensitive; its value is everything after the line's
// first ":=", untrimmed; a later line wins, except "WebDac:=", which appends.
// A credential that does not decipher keeps the file's text, silently, and
// a failure on UserSrv leaves PassSrv untried.
void ApplyConfigLines(const std::vector<std::string>& lines, AgentState& state);

// The key text ("Ramal:=", ...) that decides `line`, or empty text when the
// line holds none and is ignored.
std::string_view ConfigKeyOfLine(std::string_view line);

// Every key text the reader knows, in the order it tries them.
std::vector<std::string_view> ConfigKeys();

// Reads `file` and applies it. When the file cannot be opened or read, throws
// FileError "Cannot open file "<absolute path>". <system error text>" and
// leaves `state` untouched.
void LoadConfig(const std::filesystem::path& file, AgentState& state);

}  // namespace daduzo
