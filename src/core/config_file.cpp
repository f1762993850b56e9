/*
 * Reads config.ini into AgentState in three stages: ReadWholeFile loads the raw bytes,
 * DecodeConfigText picks the encoding from a byte-order mark and splits the lines, and
 * ApplyConfigLines matches each line against the ordered kKeys table and stores values through
 * member pointers. It then derives the key, the deciphered credentials, UrlBase and ModoLog.
 * RuleOfLine alone decides a line's key, so ConfigKeyOfLine and ConfigKeys report exactly what the
 * reader does.
 */
#include "core/config_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

#include "core/cipher.h"
#include "core/errors.h"
#include "core/text.h"

namespace daduzo {

namespace {

// Only these three exact prefixes count, and each is stripped before conversion; a file without
// one, even valid UTF-8, is converted as Windows-1252.
std::string DecodeByMark(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) return text::RepairUtf8(bytes.substr(3));
    if (bytes.starts_with("\xFF\xFE")) return text::Utf16ToUtf8(bytes.substr(2), false);
    // FF FE is the little-endian mark and FE FF the big-endian one, hence the flag.
    if (bytes.starts_with("\xFE\xFF")) return text::Utf16ToUtf8(bytes.substr(2), true);
    return text::Cp1252ToUtf8(bytes);
}

constexpr std::string_view kOnLog = "OnLog:=";
constexpr std::string_view kWebDac = "WebDac:=";

// A key text and the setting it fills; OnLog and WebDac are handled apart.
struct KeyRule {
    std::string_view text;
    // Written with the raw value; null marks the two keys that have their own handling.
    std::string AgentState::*field;
};

// Tried in this order; the first one found anywhere in a line decides it.
// "UserNats:=" and "PassNats:=" contain "Nats:=", so they come first.
constexpr std::array<KeyRule, 19> kKeys = {{
    {"Ramal:=", &AgentState::Ramal},
    {"Canal:=", &AgentState::Canal},
    {"Serv:=", &AgentState::Serv},
    {"OnTop:=", &AgentState::OnTop},
    {kOnLog, nullptr},
    {"Web:=", &AgentState::Web},
    {"Versao:=", &AgentState::Versao},
    {"UserSrv:=", &AgentState::UserSrv},
    {"PassSrv:=", &AgentState::PassSrv},
    {kWebDac, nullptr},
    {"Notifica:=", &AgentState::Notifica},
    {"Bandeja:=", &AgentState::Bandeja},
    {"Destaca:=", &AgentState::Destaca},
    {"PrefixoInternacional:=", &AgentState::PrefixoInternacional},
    {"DiscaLink:=", &AgentState::DiscaLink},
    {"LimiteLog:=", &AgentState::LimiteLog},
    {"UserNats:=", &AgentState::UserNats},
    {"PassNats:=", &AgentState::PassNats},
    {"Nats:=", &AgentState::Nats},
}};

// A substring match, not a prefix: "# Ramal:=2001" is still a Ramal line, and "UserNats:=x" stops
// at UserNats before Nats is tried.
const KeyRule* RuleOfLine(std::string_view line) {
    for (const KeyRule& rule : kKeys) {
        if (line.find(rule.text) != std::string_view::npos) return &rule;
    }
    return nullptr;
}

// Splits at the first bar only, so the address may hold bars; without a bar the first part is
// empty and the whole value is the address.
WebDacEntry SplitWebDac(std::string_view value) {
    const std::size_t bar = value.find('|');
    if (bar == std::string_view::npos) return {"", std::string(value)};
    return {std::string(value.substr(0, bar)), std::string(value.substr(bar + 1))};
}

// Deciphers a credential in place; false (text unchanged) when it does not
// decipher. A character outside Windows-1252 cannot be part of a stored value.
bool Decipher(std::string& credential, const Key16& key) {
    // The file text was widened to UTF-8 on reading, so it is narrowed back to the bytes the
    // cipher works on, and the result is widened again.
    const std::optional<std::string> bytes = text::Utf8ToCp1252(credential);
    if (!bytes) return false;
    try {
        credential = text::Cp1252ToUtf8(DecifraTexto(*bytes, key));
        return true;
    } catch (const Error&) {
        return false;
    }
}

std::string CannotOpen(const std::filesystem::path& full, int err) {
    return "Cannot open file \"" + full.string() + "\". " + std::strerror(err);
}

std::string ReadWholeFile(const std::filesystem::path& file) {
    const std::filesystem::path full = std::filesystem::absolute(file);
    const int fd = ::open(full.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw FileError(CannotOpen(full, errno));
    std::string bytes;
    std::array<char, 64 * 1024> chunk;
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n > 0) {
            bytes.append(chunk.data(), static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            const int err = errno;  // EISDIR for a directory named config.ini
            ::close(fd);
            throw FileError(CannotOpen(full, err));
        }
    }
    ::close(fd);
    return bytes;
}

}  // namespace

std::vector<std::string> DecodeConfigText(std::string_view bytes) {
    const std::string decoded = DecodeByMark(bytes);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < decoded.size()) {
        // "a\r\nb\rc\n" yields "a", "b", "c": CR LF consumes two bytes, a lone CR or LF one, and
        // the loop stops once start reaches the end; "a\n\nb" keeps its empty middle line.
        const std::size_t end = decoded.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            lines.emplace_back(decoded.substr(start));
            break;
        }
        lines.emplace_back(decoded.substr(start, end - start));
        start = end + (decoded.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return lines;
}

void ApplyConfigLines(const std::vector<std::string>& lines, AgentState& state) {
    // Held until the end, so the last OnLog line wins, and with none ModoLog ends false.
    std::string on_log;
    for (const std::string& line : lines) {
        const KeyRule* rule = RuleOfLine(line);
        if (!rule) continue;
        // The value starts after the line's first ":=", which may stand before the key.
        std::string value = line.substr(line.find(":=") + 2);
        if (rule->field) {
            state.*rule->field = std::move(value);
        } else if (rule->text == kOnLog) {
            on_log = std::move(value);
        } else {
            state.WebDac.push_back(SplitWebDac(value));
        }
    }
    state.ChaveCripto = DefaultKey();
    // One unit: a user name that does not decipher leaves the secret as read.
    if (Decipher(state.UserSrv, state.ChaveCripto)) Decipher(state.PassSrv, state.ChaveCripto);
    if (Decipher(state.UserNats, state.ChaveCripto)) Decipher(state.PassNats, state.ChaveCripto);
    state.UrlBase = "http://" + state.Serv + "/phpagi20/zerovEvivEderu/";
    // Only an exact "S" turns log mode on; "s" or "S " does not, since values are untrimmed.
    state.ModoLog = on_log == "S";
}

std::string_view ConfigKeyOfLine(std::string_view line) {
    const KeyRule* rule = RuleOfLine(line);
    return rule ? rule->text : std::string_view();
}

std::vector<std::string_view> ConfigKeys() {
    std::vector<std::string_view> keys;
    for (const KeyRule& rule : kKeys) keys.push_back(rule.text);
    return keys;
}

void LoadConfig(const std::filesystem::path& file, AgentState& state) {
    ApplyConfigLines(DecodeConfigText(ReadWholeFile(file)), state);
}

}  // namespace daduzo
