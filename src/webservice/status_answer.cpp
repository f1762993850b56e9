#include "webservice/status_answer.h"

#include <array>

#include "core/text.h"

namespace daduzo {

namespace {

enum class Key {
    login,
    membername,
    pausa,
    tipo_atendimento,
    bina,
    binadac,
    binatime,
    consulta,
    listafila
};

struct KeyName {
    std::string_view text;
    Key key;
};

// Tested in this order: the first one found anywhere in the line decides.
constexpr std::array<KeyName, 9> kKeys = {{
    {"login!", Key::login},
    {"membername!", Key::membername},
    {"pausa!", Key::pausa},
    {"tipo_atendimento!", Key::tipo_atendimento},
    {"bina!", Key::bina},
    {"binadac!", Key::binadac},
    {"binatime!", Key::binatime},
    {"consulta!", Key::consulta},
    {"listafila!", Key::listafila},
}};

// Takes the next field off `rest`: the text up to the next "!". Without a
// further "!" the field is empty and `rest` is left whole for the next one.
std::string NextField(std::string_view& rest) {
    const auto bang = rest.find('!');
    if (bang == std::string_view::npos) return {};
    std::string field(rest.substr(0, bang));
    rest.remove_prefix(bang + 1);
    return field;
}

// A member such as "Agent/1001" gives "1001"; one without "/" is taken whole.
std::string AgentCode(std::string_view member) {
    const auto slash = member.find('/');
    return std::string(slash == std::string_view::npos ? member : member.substr(slash + 1));
}

void Apply(Key key, std::string_view rest, AgentState& s) {
    switch (key) {
        case Key::login:
            s.StatusLogin = rest;
            break;
        case Key::membername:
            s.NomeAgente = NextField(rest);
            s.CodAgente = AgentCode(rest);
            break;
        case Key::pausa:
            s.EmPausa = NextField(rest);
            s.PausaMotivo = NextField(rest);
            s.PausaTempo = rest;
            break;
        case Key::tipo_atendimento:
            s.TipoAtendimento = rest;
            break;
        case Key::bina:
            s.Bina = NextField(rest);
            s.BinaFila = rest;
            break;
        case Key::binadac:
            s.BinaDac = rest;
            break;
        case Key::binatime:
            s.BinaTempo = NextBinaTempo(s.BinaTempo, rest);
            break;
        case Key::consulta:
            s.Consulta = rest;
            break;
        case Key::listafila:
            s.ListaFila = text::DropLastChar(rest);
            break;
    }
}

}  // namespace

std::string NextBinaTempo(std::string_view current, std::string_view t) {
    if (t.empty()) return {};
    const auto server = text::ParseWholeNumber(t);
    if (!server) return std::string(current);
    const auto local = text::ParseWholeNumber(current);
    if (!local) return std::string(t);
    // Unsigned difference: exact for any two long longs.
    const auto a = static_cast<unsigned long long>(*local);
    const auto b = static_cast<unsigned long long>(*server);
    const unsigned long long diff = *local > *server ? a - b : b - a;
    return diff >= 4 ? std::string(t) : std::string(current);
}

void ApplyStatusLine(std::string_view line, AgentState& state) {
    for (const auto& k : kKeys) {
        if (line.find(k.text) == std::string_view::npos) continue;
        // The key ends at the line's first "!", wherever the key was found.
        Apply(k.key, line.substr(line.find('!') + 1), state);
        return;
    }
}

void ApplyStatusAnswer(std::string_view answer, AgentState& state) {
    while (!answer.empty()) {
        const auto end = answer.find_first_of("\r\n");
        ApplyStatusLine(answer.substr(0, end), state);
        if (end == std::string_view::npos) break;
        const bool crlf = answer[end] == '\r' && end + 1 < answer.size() && answer[end + 1] == '\n';
        answer.remove_prefix(end + (crlf ? 2 : 1));
    }
}

}  // namespace daduzo
