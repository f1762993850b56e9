// The five directory queries: three JSON lists and two plain texts.
#include <algorithm>
#include <limits>

#include "core/text.h"
#include "webservice/agente.h"
#include "webservice/json_answer.h"

namespace daduzo {

namespace {

JsonRows ReadList(const std::string& script, const std::string& answer) {
    auto rows = ReadJsonList(answer);
    if (!rows) throw QueryError(script + ": a resposta não é uma lista JSON.");
    return std::move(*rows);
}

// An element that is not an object stops the query there; the rows before it
// are already stored.
const JsonRow& RowAt(const std::string& script, const JsonRows& rows, std::size_t i) {
    if (!rows[i]) {
        throw QueryError(script + ": o elemento " + std::to_string(i + 1) +
                         " da resposta não é um objeto JSON.");
    }
    return *rows[i];
}

std::optional<int> MenuTag(const std::string& id) {
    const auto value = text::ParseWholeNumber(id);
    if (!value || *value < std::numeric_limits<int>::min() ||
        *value > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

}  // namespace

void Agente::ListaFilaAgente(const std::string& agente) {
    static const std::string kScript = "cxListaFilaAgente.php";
    WebRequest request = Request(kScript);
    request.query = {{"agente", "Agent/" + agente}};
    const JsonRows rows = ReadList(kScript, d_.transport.HttpGet(request));

    auto& filas = d_.state.FilasAgente;
    filas.resize(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const JsonRow& row = RowAt(kScript, rows, i);
        // Every member lands in the same entry: the last one is the queue name.
        if (!row.empty()) filas[i] = row.back();
    }
}

void Agente::GetAgente(const std::string& agente) {
    WebRequest request = Request("cxGetAgente.php");
    request.query = {{"agente", "Agent/" + agente}};
    d_.state.NomeAgente = d_.transport.HttpGet(request);
}

void Agente::ListaAtendRamal(const std::string& ramal) {
    static const std::string kScript = "cxListaAtendRamal.php";
    WebRequest request = Request(kScript);
    request.query = {{"ramal", ramal}};
    const JsonRows rows = ReadList(kScript, d_.transport.HttpGet(request));

    auto& ligacoes = d_.state.Ligacoes;
    ligacoes.resize(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const JsonRow& row = RowAt(kScript, rows, i);
        // Members missing from a short object keep what an earlier answer left.
        const std::size_t n = std::min(row.size(), ligacoes[i].size());
        std::copy_n(row.begin(), n, ligacoes[i].begin());
    }
}

void Agente::ListaPausa() {
    static const std::string kScript = "cxListaPausa.php";
    const std::string answer = d_.transport.HttpGet(Request(kScript));
    if (answer == "[]") return;
    const JsonRows rows = ReadList(kScript, answer);
    // An empty list however written keeps the reasons already loaded.
    if (rows.empty()) return;

    auto& pausas = d_.state.Pausas;
    pausas.resize(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const JsonRow& row = RowAt(kScript, rows, i);
        if (!row.empty()) pausas[i].id = row[0];
        if (row.size() > 1) pausas[i].descricao = row[1];
        // The menu needs a whole-number tag and a caption; an entry without
        // them is left out of the menu instead of ending the load.
        const auto tag = MenuTag(pausas[i].id);
        if (row.size() > 1 && tag) d_.view.PopupMenu1Add(pausas[i].descricao, *tag);
    }
}

void Agente::GetPendencia() {
    const std::string answer = d_.transport.HttpGet(Request("cxGetPendencia.php"));
    d_.view.LFila(answer.empty() ? std::string() : "Filas: " + answer);
}

}  // namespace daduzo
