/*
 * Sends the four directory queries through the web queue and, when each answer arrives, stores it
 * in the agent state before calling done. The list answers go through StoreRows. It parses the
 * text as a JSON list, resizes the target to the list's length and fills it row by row through a
 * per-query function. GetAgente stores the answer's text as it is. The outcome tells a transport
 * failure (no answer) apart from an answer that is not a list of objects (bad answer).
 */
#include "webservice/directory_queries.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "core/text.h"
#include "webservice/json_answer.h"

namespace daduzo {

namespace {

RequestOutcome NoAnswer(const WebAnswer& answer) {
    return {RequestOutcome::Kind::kNoAnswer, answer.error};
}

RequestOutcome BadAnswer(const std::string& text) {
    return {RequestOutcome::Kind::kBadAnswer, text};
}

std::string NotAList(const char* script) {
    return std::string(script) + ": a resposta não é uma lista JSON.";
}

// i counts from zero and the message counts from one, so index 2 reads "o elemento 3".
std::string NotAnObject(const char* script, std::size_t i) {
    return std::string(script) + ": o elemento " + std::to_string(i + 1) +
           " da resposta não é um objeto JSON.";
}

// Text that ParseWholeNumber rejects, or a number outside int's range, gives no tag; "12" gives
// 12.
std::optional<int> MenuTag(const std::string& id) {
    const auto value = text::ParseWholeNumber(id);
    if (!value || *value < std::numeric_limits<int>::min() ||
        *value > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

// Stores the rows of a JSON list answer one by one, resizing `list` to the
// answer's length first; an element that is not an object stops it there.
template <typename List, typename Fill>
RequestOutcome StoreRows(const char* script, const WebAnswer& answer, List& list, Fill fill) {
    // A failed request or a text that is not a list leaves list untouched.
    if (!answer.ok) return NoAnswer(answer);
    const auto rows = ReadJsonList(answer.text);
    if (!rows) return BadAnswer(NotAList(script));
    // Resized before filling, so a shorter answer drops the old tail. On a bad element, the slots
    // from it on keep what list held there before, or a default value where the list grew.
    list.resize(rows->size());
    for (std::size_t i = 0; i < rows->size(); ++i) {
        if (!(*rows)[i]) return BadAnswer(NotAnObject(script, i));
        fill(list[i], *(*rows)[i]);
    }
    return RequestOutcome::Done();
}

}  // namespace

WebRequest DirectoryQueries::Request(const char* script) const {
    return WebRequest{d_.state.UrlBase + script, {}};
}

void DirectoryQueries::ListaFilaAgente(const std::string& agente, RequestDone done) {
    WebRequest request = Request("cxListaFilaAgente.php");
    // The agent is sent with an "Agent/" prefix: "7" goes as "Agent/7".
    request.query = {{"agente", "Agent/" + agente}};
    d_.web.Ask(std::move(request), [this, done = std::move(done)](const WebAnswer& answer) {
        const auto outcome = StoreRows("cxListaFilaAgente.php", answer, d_.state.FilasAgente,
                                       [](std::string& fila, const JsonRow& row) {
                                           // Every member lands in the same entry: the last
                                           // one is the queue name.
                                           fila = row.empty() ? std::string() : row.back();
                                       });
        if (done) done(outcome);
    });
}

void DirectoryQueries::GetAgente(const std::string& agente, RequestDone done) {
    WebRequest request = Request("cxGetAgente.php");
    request.query = {{"agente", "Agent/" + agente}};
    d_.web.Ask(std::move(request), [this, done = std::move(done)](const WebAnswer& answer) {
        // The name is the answer's whole text, not parsed as JSON.
        d_.state.NomeAgente = answer.text;
        if (done) done(answer.ok ? RequestOutcome::Done() : NoAnswer(answer));
    });
}

void DirectoryQueries::ListaAtendRamal(const std::string& ramal, RequestDone done) {
    WebRequest request = Request("cxListaAtendRamal.php");
    request.query = {{"ramal", ramal}};
    d_.web.Ask(std::move(request), [this, done = std::move(done)](const WebAnswer& answer) {
        const auto outcome =
            StoreRows("cxListaAtendRamal.php", answer, d_.state.Ligacoes,
                      [](Ligacao& lig, const JsonRow& row) {
                          // A short object leaves the rest of the row empty,
                          // never an older call's values.
                          lig = Ligacao{};
                          // Copies as many values as both the row and a Ligacao hold. If a Ligacao
                          // held 5, a row of 3 fills the first 3 and a row of 7 loses its last 2.
                          std::copy_n(row.begin(), std::min(row.size(), lig.size()), lig.begin());
                      });
        if (done) done(outcome);
    });
}

void DirectoryQueries::ListaPausa(PausasDone done) {
    d_.web.Ask(Request("cxListaPausa.php"),
               [this, done = std::move(done)](const WebAnswer& answer) {
                   // Holds entries only from rows stored by this answer. On a failure or an empty
                   // list, done gets it empty.
                   std::vector<PausaMenuItem> menu;
                   RequestOutcome outcome;
                   if (!answer.ok) {
                       outcome = NoAnswer(answer);
                   } else if (const auto rows = ReadJsonList(answer.text); !rows) {
                       outcome = BadAnswer(NotAList("cxListaPausa.php"));
                   } else if (!rows->empty()) {
                       // An empty list however written keeps the reasons already loaded.
                       outcome = StoreRows("cxListaPausa.php", answer, d_.state.Pausas,
                                           [&menu](Pausa& p, const JsonRow& row) {
                                               // Unlike a call row, the slot is not reset. A
                                               // one-value row keeps the description the slot
                                               // already held, and an empty row keeps both fields.
                                               if (!row.empty()) p.id = row[0];
                                               if (row.size() > 1) p.descricao = row[1];
                                               // The menu needs a whole-number tag and a caption;
                                               // an entry without them is left out instead of
                                               // ending the load.
                                               const auto tag = MenuTag(p.id);
                                               // Example: id "3" with description "Lunch" gives the
                                               // entry {"Lunch", 3}. Id "x3" is stored in Pausas
                                               // but gets no menu entry.
                                               if (row.size() > 1 && tag)
                                                   menu.push_back({p.descricao, *tag});
                                           });
                   }
                   // On a bad element, done still gets the menu entries of the rows before it.
                   if (done) done(outcome, menu);
               });
}

}  // namespace daduzo
