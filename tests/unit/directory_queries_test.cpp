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
        {"raw accents become ?", "[{\"a\":\"Almo\xC3\xA7o\"}]", {"Almo?o"}},
        {"escaped accents survive", R"([{"a":"Almo\u00e7o"}])", {"Almo\xC3\xA7o"}},
        {"empty object", "[{}]", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rows = ReadJsonList(c.answer);
        ASSERT_TRUE(rows.has_value());
        ASSERT_EQ(rows->size(), 1u);
        ASSERT_TRUE((*rows)[0].has_value());
        EXPECT_EQ(*(*rows)[0], c.row);
    }
}

TEST(JsonAnswer, ShapesThatAreNotAList) {
    for (const char* answer : {"", "{}", "\"x\"", "1", "[1,2", "[{\"a\":1}]x", "[{\"a\":1}][]",
                               "null", "<html>500</html>", "[{'a':1}]"}) {
        SCOPED_TRACE(answer);
        EXPECT_FALSE(ReadJsonList(answer).has_value());
    }
}

TEST(JsonAnswer, ElementsThatAreNotObjects) {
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
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const auto rows = ReadJsonList(deep);
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_FALSE((*rows)[0].has_value());
    const auto member = ReadJsonList("[{\"a\":" + deep + "}]");
    ASSERT_TRUE(member.has_value());
    EXPECT_EQ(*(*member)[0], JsonRow{""});
}

class DirectoryQueriesTest : public ::testing::Test {
  protected:
    FakeTransport transport;
    AgenteHarness h{transport};
};

TEST_F(DirectoryQueriesTest, Requests) {
    transport.answers["cxListaFilaAgente.php"] = "[]";
    transport.answers["cxListaAtendRamal.php"] = "[]";
    transport.answers["cxListaPausa.php"] = "[]";
    h.agente.ListaFilaAgente("1001");
    h.agente.GetAgente("1001");
    h.agente.ListaAtendRamal("2001");
    h.agente.ListaPausa();
    h.agente.GetPendencia();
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

TEST_F(DirectoryQueriesTest, QueuesTakeTheLastMember) {
    h.state.FilasAgente = {"old1", "old2", "old3"};
    transport.answers["cxListaFilaAgente.php"] = R"([{"id":1,"fila":"vendas"},{},{"f":"suporte"}])";
    h.agente.ListaFilaAgente("1001");
    EXPECT_EQ(h.state.FilasAgente, (std::vector<std::string>{"vendas", "old2", "suporte"}));
}

TEST_F(DirectoryQueriesTest, QueueErrors) {
    h.state.FilasAgente = {"old1", "old2", "old3"};
    transport.answers["cxListaFilaAgente.php"] = "not json";
    EXPECT_THROW(h.agente.ListaFilaAgente("1001"), QueryError);
    EXPECT_EQ(h.state.FilasAgente, (std::vector<std::string>{"old1", "old2", "old3"}));

    // Resized, the first element stored, the failing one and the rest untouched.
    transport.answers["cxListaFilaAgente.php"] = R"([{"f":"a"},"b",{"f":"c"},{"f":"d"}])";
    EXPECT_THROW(h.agente.ListaFilaAgente("1001"), QueryError);
    EXPECT_EQ(h.state.FilasAgente, (std::vector<std::string>{"a", "old2", "old3", ""}));

    transport.answers.erase("cxListaFilaAgente.php");  // failed request: empty text
    EXPECT_THROW(h.agente.ListaFilaAgente("1001"), QueryError);
}

TEST_F(DirectoryQueriesTest, CallRowsFromTheFirstFiveMembers) {
    h.state.Ligacoes = {{"o1", "o2", "o3", "o4", "o5"}};
    transport.answers["cxListaAtendRamal.php"] =
        R"([{"a":"10:00","b":2,"c":"x"},{"1":"11:00","2":"b","3":"c","4":"Vendas","5":"119","6":"6","7":"7"}])";
    h.agente.ListaAtendRamal("2001");
    ASSERT_EQ(h.state.Ligacoes.size(), 2u);
    EXPECT_EQ(h.state.Ligacoes[0], (Ligacao{"10:00", "2", "x", "o4", "o5"}));
    EXPECT_EQ(h.state.Ligacoes[1], (Ligacao{"11:00", "b", "c", "Vendas", "119"}));

    transport.answers["cxListaAtendRamal.php"] = "[]";
    h.agente.ListaAtendRamal("2001");
    EXPECT_TRUE(h.state.Ligacoes.empty());
}

TEST_F(DirectoryQueriesTest, PauseReasonsFillTheMenuAndTheList) {
    transport.answers["cxListaPausa.php"] =
        R"([{"id":1,"d":"Almoço"},{"id":"2","d":"Banheiro"},{"id":3.0,"d":"Reuni\u00e3o"}])";
    h.agente.ListaPausa();
    EXPECT_EQ(h.view.menu, (std::vector<std::pair<std::string, int>>{
                               {"Almo?o", 1}, {"Banheiro", 2}, {"Reunião", 3}}));
    EXPECT_EQ(h.state.Pausas,
              (std::vector<Pausa>{{"1", "Almo?o"}, {"2", "Banheiro"}, {"3", "Reunião"}}));
}

TEST_F(DirectoryQueriesTest, EmptyPauseListKeepsWhatWasLoaded) {
    transport.answers["cxListaPausa.php"] = R"([{"id":1,"d":"Almoco"}])";
    h.agente.ListaPausa();
    for (const char* empty : {"[]", "[ ]", "[]\r\n"}) {
        SCOPED_TRACE(empty);
        transport.answers["cxListaPausa.php"] = empty;
        h.agente.ListaPausa();
        EXPECT_EQ(h.state.Pausas, (std::vector<Pausa>{{"1", "Almoco"}}));
        EXPECT_EQ(h.view.menu.size(), 1u);
    }
}

TEST_F(DirectoryQueriesTest, PauseEntriesWithoutAUsableTagAreLeftOutOfTheMenu) {
    h.state.Pausas = {{"9", "old"}, {"9", "old"}, {"9", "old"}, {"9", "old"}, {"9", "old"}};
    transport.answers["cxListaPausa.php"] =
        R"([{"id":"x1","d":"Ruim"},{"id":1.5,"d":"Meio"},{"id":4},)"
        R"({"id":99999999999,"d":"Grande"},{"id":"5","d":"Cafe"}])";
    EXPECT_NO_THROW(h.agente.ListaPausa());
    EXPECT_EQ(h.view.menu, (std::vector<std::pair<std::string, int>>{{"Cafe", 5}}));
    EXPECT_EQ(h.state.Pausas, (std::vector<Pausa>{{"x1", "Ruim"},
                                                  {"1.5", "Meio"},
                                                  {"4", "old"},
                                                  {"99999999999", "Grande"},
                                                  {"5", "Cafe"}}));
}

TEST_F(DirectoryQueriesTest, PauseListAppendsToTheMenuAndStopsAtABadElement) {
    transport.answers["cxListaPausa.php"] = R"([{"id":1,"d":"A"}])";
    h.agente.ListaPausa();
    transport.answers["cxListaPausa.php"] = R"([{"id":2,"d":"B"},null,{"id":3,"d":"C"}])";
    EXPECT_THROW(h.agente.ListaPausa(), QueryError);
    EXPECT_EQ(h.view.menu, (std::vector<std::pair<std::string, int>>{{"A", 1}, {"B", 2}}));
    EXPECT_EQ(h.state.Pausas, (std::vector<Pausa>{{"2", "B"}, {}, {}}));

    transport.answers["cxListaPausa.php"] = "";
    EXPECT_THROW(h.agente.ListaPausa(), QueryError);
    EXPECT_EQ(h.view.menu.size(), 2u);
}

TEST_F(DirectoryQueriesTest, PlainTextAnswers) {
    transport.answers["cxGetPendencia.php"] = "vendas(2) suporte(1)";
    h.agente.GetPendencia();
    EXPECT_EQ(h.view.Get("LFila"), "Filas: vendas(2) suporte(1)");
    transport.answers.erase("cxGetPendencia.php");
    h.agente.GetPendencia();
    EXPECT_EQ(h.view.Get("LFila"), "");

    transport.answers["cxGetAgente.php"] = "Maria Silva\r\n";
    h.agente.GetAgente("1001");
    EXPECT_EQ(h.state.NomeAgente, "Maria Silva\r\n");
    transport.answers.erase("cxGetAgente.php");
    h.agente.GetAgente("1001");
    EXPECT_EQ(h.state.NomeAgente, "");
}

}  // namespace
}  // namespace daduzo
