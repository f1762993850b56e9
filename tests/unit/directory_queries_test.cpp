/*
 * Tests ReadJsonList, which turns a web-service answer into a list of rows of member texts, and
 * the directory queries that request lists over a fake transport and write the rows into
 * AgentState. The fake transport answers from a map keyed by script name, and a missing key makes
 * the request fail. Run passes a callback into a query, settles the harness so pending answers are
 * delivered, and reports the outcome's kind as text. The tests check each request's address and
 * parameters, how answer rows overwrite state by position and resize it, and what a malformed or
 * missing answer leaves behind.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "support/agente_harness.h"
#include "support/fake_transport.h"
#include "webservice/json_answer.h"

namespace daduzo {
namespace {

using testing::AgenteHarness;
using testing::FakeTransport;

TEST(JsonAnswer, MemberTexts) {
    struct Case {
        const char* name;
        const char* answer;
        JsonRow row;
    } cases[] = {
        {"strings by position, names ignored", R"([{"z":"a","a":"b"}])", {"a", "b"}},
        {"whole numbers give their digits", R"([{"a":7,"b":-12,"c":0}])", {"7", "-12", "0"}},
        {"beyond 64 bits signed", R"([{"a":12345678901234567890}])", {"12345678901234567890"}},
        {"whole floats give their digits", R"([{"a":3.0,"b":1e2,"c":-4.00}])", {"3", "100", "-4"}},
        {"fractions in shortest form", R"([{"a":1.5,"b":0.1,"c":-0.25}])", {"1.5", "0.1", "-0.25"}},
        {"huge floats", R"([{"a":1e300}])", {"1e+300"}},
        {"other values are empty",
         R"([{"a":true,"b":false,"c":null,"d":[1],"e":{"x":1}}])",
         {"", "", "", "", ""}},
        {"white space accepted", " [ {\"a\" : \"x\" ,\n \"b\":1 } ]\r\n", {"x", "1"}},
        {"raw accents kept", "[{\"a\":\"Almo\xC3\xA7o\"}]", {"Almo\xC3\xA7o"}},
        {"escaped accents survive", R"([{"a":"Almo\u00e7o"}])", {"Almo\xC3\xA7o"}},
        {"empty object", "[{}]", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The outer optional is empty when the whole text is not a JSON array, and each inner
        // optional is empty for an element that is not an object.
        const auto rows = ReadJsonList(c.answer);
        ASSERT_TRUE(rows.has_value());
        ASSERT_EQ(rows->size(), 1u);
        ASSERT_TRUE((*rows)[0].has_value());
        EXPECT_EQ(*(*rows)[0], c.row);
    }
}

TEST(JsonAnswer, ShapesThatAreNotAList) {
    // Only exactly one JSON array, with white space around it at most, is accepted. The rejected
    // texts are an empty text, a bare object, scalars and null, a truncated array, trailing text
    // or a second array, single-quoted names and an HTML page.
    for (const char* answer : {"", "{}", "\"x\"", "1", "[1,2", "[{\"a\":1}]x", "[{\"a\":1}][]",
                               "null", "<html>500</html>", "[{'a':1}]"}) {
        SCOPED_TRACE(answer);
        EXPECT_FALSE(ReadJsonList(answer).has_value());
    }
}

TEST(JsonAnswer, ElementsThatAreNotObjects) {
    // A non-object element still takes its place in the list as an empty row, so row positions
    // keep matching the answer's elements.
    const auto rows = ReadJsonList(R"([{"a":1},2,[],{"b":"x"}])");
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 4u);
    EXPECT_TRUE((*rows)[0].has_value());
    EXPECT_FALSE((*rows)[1].has_value());
    EXPECT_FALSE((*rows)[2].has_value());
    EXPECT_TRUE((*rows)[3].has_value());
}

// A hostile answer must not exhaust the stack, in parsing or in freeing.
TEST(JsonAnswer, DeeplyNestedAnswer) {
    // One hundred thousand nested arrays make one element of the outer list, and it is not an
    // object.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const auto rows = ReadJsonList(deep);
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_FALSE((*rows)[0].has_value());
    // The same nesting as a member's value reads like any other array value: an empty text.
    const auto member = ReadJsonList("[{\"a\":" + deep + "}]");
    ASSERT_TRUE(member.has_value());
    EXPECT_EQ(*(*member)[0], JsonRow{""});
}

class DirectoryQueriesTest : public ::testing::Test {
  protected:
    // Runs a query to its applied answer; the outcome's kind as text.
    template <typename Query>
    std::string Run(Query query) {
        // Stays "not applied" if Settle never runs the callback, so a dropped callback shows apart
        // from every outcome.
        std::string seen = "not applied";
        query([&seen](const RequestOutcome& o) { seen = Kind(o); });
        h.Settle();
        return seen;
    }
    std::string Filas() {
        return Run([&](RequestDone d) { h.queries.ListaFilaAgente("1001", std::move(d)); });
    }
    std::string Lista() {
        return Run([&](RequestDone d) { h.queries.ListaAtendRamal("2001", std::move(d)); });
    }
    std::string Pausas() {
        return Run([&](RequestDone d) {
            // ListaPausa's callback brings the menu items along with the outcome. This wrapper
            // appends them to menu before passing the outcome on, so menu builds up over repeated
            // runs, and the empty-list test relies on its size staying 1.
            h.queries.ListaPausa([this, d = std::move(d)](const RequestOutcome& o,
                                                          const std::vector<PausaMenuItem>& items) {
                menu.insert(menu.end(), items.begin(), items.end());
                d(o);
            });
        });
    }
    // An empty text comes back only for a kind outside the three listed.
    static std::string Kind(const RequestOutcome& o) {
        switch (o.kind) {
            case RequestOutcome::Kind::kDone:
                return "done";
            case RequestOutcome::Kind::kNoAnswer:
                return "no answer";
            case RequestOutcome::Kind::kBadAnswer:
                return "bad answer";
        }
        return "";
    }

    FakeTransport transport;
    AgenteHarness h{transport};
    std::vector<PausaMenuItem> menu;
};

TEST_F(DirectoryQueriesTest, Requests) {
    transport.answers["cxListaFilaAgente.php"] = "[]";
    transport.answers["cxListaAtendRamal.php"] = "[]";
    transport.answers["cxListaPausa.php"] = "[]";
    // Empty callbacks are passed, yet each query still sends its request, and the requests are
    // recorded in call order.
    h.queries.ListaFilaAgente("1001", {});
    h.queries.GetAgente("1001", {});
    h.queries.ListaAtendRamal("2001", {});
    h.queries.ListaPausa({});
    h.status.GetPendencia();
    struct Expected {
        const char* script;
        std::vector<std::pair<std::string, std::string>> query;
    } expected[] = {
        {"cxListaFilaAgente.php", {{"agente", "Agent/1001"}}},
        {"cxGetAgente.php", {{"agente", "Agent/1001"}}},
        {"cxListaAtendRamal.php", {{"ramal", "2001"}}},
        {"cxListaPausa.php", {}},
        {"cxGetPendencia.php", {}},
    };
    // Every request goes to its script under one base address. Agent queries send the code with an
    // "Agent/" prefix, the extension query sends the number as is, and the pause and pending
    // queries send no parameters.
    ASSERT_EQ(transport.requests.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].script);
        const auto& r = transport.requests[i];
        EXPECT_EQ(r.address,
                  std::string("http://srv/phpagi20/zerovEvivEderu/") + expected[i].script);
        std::vector<std::pair<std::string, std::string>> query;
        for (const auto& p : r.query) query.emplace_back(p.name, p.value);
        EXPECT_EQ(query, expected[i].query);
    }
}

// A shorter entry never keeps what an older answer left in it.
TEST_F(DirectoryQueriesTest, QueuesTakeTheLastMember) {
    h.state.FilasAgente = {"old1", "old2", "old3"};
    // Each queue name is the object's last member whatever it is called, and an object with no
    // members gives "". The list is resized to the answer's three elements, so none of the old
    // names survive.
    transport.answers["cxListaFilaAgente.php"] = R"([{"id":1,"fila":"vendas"},{},{"f":"suporte"}])";
    EXPECT_EQ(Filas(), "done");
    EXPECT_EQ(h.state.FilasAgente, (std::vector<std::string>{"vendas", "", "suporte"}));
}

TEST_F(DirectoryQueriesTest, QueueErrors) {
    h.state.FilasAgente = {"old1", "old2", "old3"};
    // An answer that is not an array fails before anything is written.
    transport.answers["cxListaFilaAgente.php"] = "not json";
    EXPECT_EQ(Filas(), "bad answer");
    EXPECT_EQ(h.state.FilasAgente, (std::vector<std::string>{"old1", "old2", "old3"}));

    // Resized, the first element stored, the failing one and the rest untouched.
    transport.answers["cxListaFilaAgente.php"] = R"([{"f":"a"},"b",{"f":"c"},{"f":"d"}])";
    EXPECT_EQ(Filas(), "bad answer");
    // The list is resized to four first, then element 0 writes "a", and the non-object "b" stops
    // the loop. Slots 1 and 2 keep old2 and old3, and the new fourth slot stays empty.
    EXPECT_EQ(h.state.FilasAgente, (std::vector<std::string>{"a", "old2", "old3", ""}));

    transport.answers.erase("cxListaFilaAgente.php");  // failed request
    // With no answer in the map, the transport fails the request.
    EXPECT_EQ(Filas(), "no answer");
}

TEST_F(DirectoryQueriesTest, CallRowsFromTheFirstFiveMembers) {
    h.state.Ligacoes = {{"o1", "o2", "o3", "o4", "o5"}};
    // Calls take their five fields from the first five members by position, and the seventh member
    // is ignored. The first object has only three members, so its last two fields are "" rather
    // than values left from another row.
    transport.answers["cxListaAtendRamal.php"] =
        R"([{"a":"10:00","b":2,"c":"x"},{"1":"11:00","2":"b","3":"c","4":"Vendas","5":"119","6":"6","7":"7"}])";
    EXPECT_EQ(Lista(), "done");
    ASSERT_EQ(h.state.Ligacoes.size(), 2u);
    // A short object after a longer one: no older number to copy by mistake.
    EXPECT_EQ(h.state.Ligacoes[0], (Ligacao{"10:00", "2", "x", "", ""}));
    EXPECT_EQ(h.state.Ligacoes[1], (Ligacao{"11:00", "b", "c", "Vendas", "119"}));

    transport.answers["cxListaAtendRamal.php"] = "[]";
    // An empty array does clear the call list, unlike the pause list.
    EXPECT_EQ(Lista(), "done");
    EXPECT_TRUE(h.state.Ligacoes.empty());
}

TEST_F(DirectoryQueriesTest, PauseReasonsFillTheMenuAndTheList) {
    transport.answers["cxListaPausa.php"] =
        R"([{"id":1,"d":"Almoço"},{"id":"2","d":"Banheiro"},{"id":3.0,"d":"Reuni\u00e3o"}])";
    EXPECT_EQ(Pausas(), "done");
    EXPECT_EQ(menu, (std::vector<PausaMenuItem>{{"Almoço", 1}, {"Banheiro", 2}, {"Reunião", 3}}));
    EXPECT_EQ(h.state.Pausas,
              (std::vector<Pausa>{{"1", "Almoço"}, {"2", "Banheiro"}, {"3", "Reunião"}}));
}

TEST_F(DirectoryQueriesTest, EmptyPauseListKeepsWhatWasLoaded) {
    transport.answers["cxListaPausa.php"] = R"([{"id":1,"d":"Almoco"}])";
    Pausas();
    // An empty array, even with white space, counts as done but leaves Pausas and the menu as they
    // were loaded.
    for (const char* empty : {"[]", "[ ]", "[]\r\n"}) {
        SCOPED_TRACE(empty);
        transport.answers["cxListaPausa.php"] = empty;
        EXPECT_EQ(Pausas(), "done");
        EXPECT_EQ(h.state.Pausas, (std::vector<Pausa>{{"1", "Almoco"}}));
        EXPECT_EQ(menu.size(), 1u);
    }
}

TEST_F(DirectoryQueriesTest, PauseEntriesWithoutAUsableTagAreLeftOutOfTheMenu) {
    h.state.Pausas = {{"9", "old"}, {"9", "old"}, {"9", "old"}, {"9", "old"}, {"9", "old"}};
    // A non-numeric id, a fractional id, an id too large for a tag, and an entry with no
    // description are all left out of the menu. All five are still written into Pausas by
    // position, and the entry without "d" keeps the old description "old".
    transport.answers["cxListaPausa.php"] =
        R"([{"id":"x1","d":"Ruim"},{"id":1.5,"d":"Meio"},{"id":4},)"
        R"({"id":99999999999,"d":"Grande"},{"id":"5","d":"Cafe"}])";
    EXPECT_EQ(Pausas(), "done");
    EXPECT_EQ(menu, (std::vector<PausaMenuItem>{{"Cafe", 5}}));
    EXPECT_EQ(h.state.Pausas, (std::vector<Pausa>{{"x1", "Ruim"},
                                                  {"1.5", "Meio"},
                                                  {"4", "old"},
                                                  {"99999999999", "Grande"},
                                                  {"5", "Cafe"}}));
}

TEST_F(DirectoryQueriesTest, PauseListStopsAtABadElement) {
    // The null element makes the outcome a bad answer. Entries before it reach both the menu and
    // Pausas, and Pausas is already resized to three, so the later slots stay default-built.
    transport.answers["cxListaPausa.php"] = R"([{"id":2,"d":"B"},null,{"id":3,"d":"C"}])";
    EXPECT_EQ(Pausas(), "bad answer");
    EXPECT_EQ(menu, (std::vector<PausaMenuItem>{{"B", 2}}));
    EXPECT_EQ(h.state.Pausas, (std::vector<Pausa>{{"2", "B"}, {}, {}}));

    transport.answers.erase("cxListaPausa.php");
    EXPECT_EQ(Pausas(), "no answer");
    EXPECT_EQ(menu.size(), 1u);
}

// GetPendencia is marked pending until its answer settles, and the answer text is raised verbatim
// as a Pendencia event. A failed request raises the event with empty text. GetAgente stores the
// body verbatim, line ending included, and a failure clears the name.
TEST_F(DirectoryQueriesTest, PlainTextAnswers) {
    transport.answers["cxGetPendencia.php"] = "vendas(2) suporte(1)";
    h.status.GetPendencia();
    EXPECT_TRUE(h.status.PendenciaPending());
    h.Settle();
    EXPECT_FALSE(h.status.PendenciaPending());
    transport.answers.erase("cxGetPendencia.php");
    h.status.GetPendencia();
    h.Settle();
    EXPECT_EQ(h.events.events,
              (std::vector<std::string>{"Pendencia=vendas(2) suporte(1)", "Pendencia="}));

    transport.answers["cxGetAgente.php"] = "Maria Silva\r\n";
    EXPECT_EQ(Run([&](RequestDone d) { h.queries.GetAgente("1001", std::move(d)); }), "done");
    EXPECT_EQ(h.state.NomeAgente, "Maria Silva\r\n");
    transport.answers.erase("cxGetAgente.php");
    EXPECT_EQ(Run([&](RequestDone d) { h.queries.GetAgente("1001", std::move(d)); }), "no answer");
    EXPECT_EQ(h.state.NomeAgente, "");
}

}  // namespace
}  // namespace daduzo
