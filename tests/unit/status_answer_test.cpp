/*
 * Tests how the server's status answer is parsed into AgentState. ApplyStatusAnswer works through
 * the answer line by line, and ApplyStatusLine finds a key in a line and sets fields from the
 * '!'-separated rest. NextBinaTempo decides whether the server's call time replaces the local
 * count. Fields the answer does not mention keep their values, and a bad line does not stop later
 * ones.
 */
#include "webservice/status_answer.h"

#include <gtest/gtest.h>

#include <functional>

namespace daduzo {
namespace {

// Empty fields in the answer clear values already held, as Bina goes from "old" to empty. The
// trailing '|' of listafila is dropped.
TEST(StatusAnswer, FullAnswerOfALoggedInAgentWithoutACall) {
    AgentState s;
    s.Bina = "old";
    ApplyStatusAnswer(
        "login!Logado\r\nmembername!Maria Silva!Agent/1001\r\npausa!N!!\r\ntipo_atendimento!1\r\n"
        "bina!\r\nbinadac!\r\nbinatime!\r\nconsulta!\r\nlistafila!vendas|suporte|\r\n",
        s);
    EXPECT_EQ(s.StatusLogin, "Logado");
    EXPECT_EQ(s.NomeAgente, "Maria Silva");
    EXPECT_EQ(s.CodAgente, "1001");
    EXPECT_EQ(s.EmPausa, "N");
    EXPECT_EQ(s.PausaMotivo, "");
    EXPECT_EQ(s.PausaTempo, "");
    EXPECT_EQ(s.TipoAtendimento, "1");
    EXPECT_EQ(s.Bina, "");
    EXPECT_EQ(s.BinaFila, "");
    EXPECT_EQ(s.BinaDac, "");
    EXPECT_EQ(s.BinaTempo, "");
    EXPECT_EQ(s.Consulta, "");
    EXPECT_EQ(s.ListaFila, "vendas|suporte");
}

// One line applied to an empty state; `field` names what it must set.
TEST(StatusAnswer, LineTable) {
    using Field = std::function<std::string(const AgentState&)>;
    // Each Field lambda joins the members one key sets with '|', so one expected string checks all
    // of them at once.
    const Field bina = [](const AgentState& s) { return s.Bina + "|" + s.BinaFila; };
    const Field pausa = [](const AgentState& s) {
        return s.EmPausa + "|" + s.PausaMotivo + "|" + s.PausaTempo;
    };
    const Field member = [](const AgentState& s) { return s.NomeAgente + "|" + s.CodAgente; };
    const Field login = [](const AgentState& s) { return s.StatusLogin; };
    const Field lista = [](const AgentState& s) { return s.ListaFila; };
    const Field dac = [](const AgentState& s) { return s.BinaDac; };
    // The rows pin the parsing rules. A key is found anywhere in the line, and case matters. Keys
    // are tried in a fixed table order, so a line that contains login counts as login even when it
    // starts with pausa. When a line has fewer fields than expected, its last value goes to the
    // last field: bina!12345 fills the queue, and pausa!S fills the pause time.
    struct Case {
        const char* name;
        const char* line;
        Field field;
        std::string expected;
    } cases[] = {
        {"number and queue", "bina!11987654321!Vendas", bina, "11987654321|Vendas"},
        {"number without its '!' goes to the queue", "bina!12345", bina, "|12345"},
        {"queue keeps later '!'", "bina!123!Fila!B", bina, "123|Fila!B"},
        {"pause with all fields", "pausa!S!3!61", pausa, "S|3|61"},
        {"pause with one field", "pausa!S", pausa, "||S"},
        {"pause with two fields", "pausa!S!3", pausa, "S||3"},
        {"member with prefix", "membername!Ana!Agent/1001", member, "Ana|1001"},
        {"member without '/'", "membername!Ana!1001", member, "Ana|1001"},
        {"member cut at first '/'", "membername!Ana!Local/10/n", member, "Ana|10/n"},
        {"member without '!'", "membername!Ana", member, "|Ana"},
        {"key anywhere in the line", "  xlogin!Logado", login, "Logado"},
        {"key is case-sensitive", "Login!Logado", login, ""},
        {"rest starts after the first '!'", "a!login!Logado", login, "login!Logado"},
        {"table order: login beats pausa", "pausa!S!login!X", login, "S!login!X"},
        {"binadac is not bina", "binadac!7", dac, "7"},
        {"queue list loses its last character", "listafila!a|b|", lista, "a|b"},
        {"queue list drops a last accented character", "listafila!filaçã", lista, "filaç"},
        {"empty queue list", "listafila!", lista, ""},
        {"no key at all", "nothing here", login, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AgentState s;
        ApplyStatusLine(c.line, s);
        EXPECT_EQ(c.field(s), c.expected);
    }
}

// \r\n, a lone \n and a lone \r each end a line, an empty line changes nothing, and a key seen
// twice keeps its later value.
TEST(StatusAnswer, LineEndingsAndLaterLinesWin) {
    for (const char* answer : {"login!A\r\nlogin!B\r\n", "login!A\nlogin!B", "login!A\rlogin!B\r",
                               "login!A\r\n\r\nlogin!B\n"}) {
        SCOPED_TRACE(answer);
        AgentState s;
        ApplyStatusAnswer(answer, s);
        EXPECT_EQ(s.StatusLogin, "B");
    }
}

// A field the answer leaves out keeps the text it held before.
TEST(StatusAnswer, ValuesNotInTheAnswerKeepTheirText) {
    AgentState s;
    s.StatusLogin = "Logado";
    s.Bina = "11987654321";
    ApplyStatusAnswer("tipo_atendimento!0\n", s);
    EXPECT_EQ(s.StatusLogin, "Logado");
    EXPECT_EQ(s.Bina, "11987654321");
    EXPECT_EQ(s.TipoAtendimento, "0");
}

// The server's time replaces the local count only when the two differ by more than 3, or when the
// server's value is empty. So against 123, the values 126 and 120 keep 123, while 127 and 119 are
// taken. A server value that is not a whole number, or is beyond 64-bit range, is ignored, while a
// local count that does not parse always gives way.
TEST(StatusAnswer, BinaTempoClockRule) {
    struct Case {
        const char* current;
        const char* t;
        const char* expected;
    } cases[] = {
        {"123", "125", "123"},  // within 3: the local count survives
        {"123", "126", "123"},
        {"123", "120", "123"},
        {"123", "127", "127"},
        {"123", "119", "119"},
        {"123", "", ""},
        {"", "50", "50"},
        {"", "", ""},
        {"123", "+127", "+127"},
        {"-2", "2", "2"},
        // Not whole numbers: the server's value is ignored, a bad count yields.
        {"123", "abc", "123"},
        {"123", "12.5", "123"},
        {"", "abc", ""},
        {"abc", "10", "10"},
        {"123", "99999999999999999999", "123"},
        // Extremes must not overflow the difference.
        {"-9223372036854775808", "9223372036854775807", "9223372036854775807"},
        {"9223372036854775807", "9223372036854775806", "9223372036854775807"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.current) + " <- " + c.t);
        EXPECT_EQ(NextBinaTempo(c.current, c.t), c.expected);
    }
}

// The unparsable binatime leaves BinaTempo at 40, and parsing still reaches the login and bina
// lines.
TEST(StatusAnswer, BadBinaTimeDoesNotStopLaterLines) {
    AgentState s;
    s.BinaTempo = "40";
    ApplyStatusAnswer("binatime!abc\r\nlogin!Logado\r\nbina!11987654321!Vendas\r\n", s);
    EXPECT_EQ(s.BinaTempo, "40");
    EXPECT_EQ(s.StatusLogin, "Logado");
    EXPECT_EQ(s.Bina, "11987654321");
}

}  // namespace
}  // namespace daduzo
