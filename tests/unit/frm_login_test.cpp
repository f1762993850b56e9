// The login dialog: loading the agent's queues and name, checking the
// password and joining the ticked queues.
#include "ui/frm_login.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/recording_windows.h"

namespace daduzo {
namespace {

using testing::RecordingCallCenter;
using testing::RecordingLoginView;
using testing::RecordingMessageBoxes;
using Calls = std::vector<std::string>;
using Names = std::vector<std::string>;

// Recorded boxes are texts prefixed with their kind, and the warning also carries a title before
// the message.
const char kWrongPassword[] = "message:Senha não confere.";
const char kNoQueue[] =
    "warning:Atenção:Nenhuma fila selecionada.\r\nSeleciona a(s) fila(s) para Continuar!";

class FrmLogin : public ::testing::Test {
  protected:
    void ServerKnows(Names filas, std::string nome) {
        // The fake runs these hooks when it answers the queue and agent queries, writing state as
        // the real queries would.
        agente.on_filas = [this, filas] { state.FilasAgente = filas; };
        agente.on_agente = [this, nome] { state.NomeAgente = nome; };
    }
    void Tick(std::initializer_list<int> rows) {
        // Uses at(), so ticking a row that the list does not have throws.
        for (int r : rows) view.entries.at(r).checked = true;
    }

    AgentState state;
    RecordingLoginView view;
    RecordingMessageBoxes boxes;
    RecordingCallCenter agente;
    TfrmLogin frm{{state, view, boxes, agente}};
};

TEST_F(FrmLogin, ShowingStartsFromEmptyFieldsAndList) {
    // The list is loaded first, so FormShow can be seen clearing it along with the code, password
    // and user fields.
    ServerKnows({"100"}, "Ana");
    view.agente = "77";
    frm.EAgenteExit();
    view.senha = "x";
    frm.FormShow();
    EXPECT_EQ(view.agente, "");
    EXPECT_EQ(view.senha, "");
    EXPECT_EQ(view.usuario, "");
    EXPECT_EQ(view.CheckListBox1Count(), 0);
}

TEST_F(FrmLogin, LeavingTheCodeLoadsQueuesAndNameEveryTime) {
    ServerKnows({"100", "200", "300"}, "Ana Souza");
    view.agente = "77";
    // Leaving the field stores the code in CodAgente, then asks for the queues and the name, in
    // that order. Captions and carried values come from FilasAgente, and the user field gets
    // NomeAgente.
    frm.EAgenteExit();
    EXPECT_EQ(state.CodAgente, "77");
    EXPECT_EQ(agente.calls, (Calls{"ListaFilaAgente(77)", "GetAgente(77)"}));
    EXPECT_EQ(view.Captions(), (Names{"100", "200", "300"}));
    EXPECT_EQ(view.CheckListBox1Object(1).Valor(), "200");
    EXPECT_EQ(view.usuario, "Ana Souza");

    Tick({0, 2});
    // Every exit reloads the list, even for an unchanged code, so the ticks are lost.
    frm.EAgenteExit();  // same code: ticks are lost all the same
    EXPECT_EQ(view.Captions(), (Names{"100", "200", "300"}));
    for (const auto& e : view.entries) EXPECT_FALSE(e.checked);
}

TEST_F(FrmLogin, FailedQueueQueryKeepsListAndNameAndEmptiesListaFila) {
    ServerKnows({"100"}, "Ana");
    view.agente = "77";
    frm.EAgenteExit();
    state.ListaFila = "100";
    agente.on_filas = nullptr;
    agente.outcome = {RequestOutcome::Kind::kBadAnswer, "not an array"};
    agente.calls.clear();
    view.agente = "78";
    // When the queue query fails, GetAgente is not sent and ListaFila is emptied. The list and
    // name from the earlier load stay on screen.
    frm.EAgenteExit();
    EXPECT_EQ(state.CodAgente, "78");
    EXPECT_EQ(agente.calls, Calls{"ListaFilaAgente(78)"});
    EXPECT_EQ(state.ListaFila, "");
    EXPECT_EQ(view.Captions(), Names{"100"});
    EXPECT_EQ(view.usuario, "Ana");
}

TEST_F(FrmLogin, NameWithoutAnswerStillLoadsTheList) {
    ServerKnows({"100"}, "");
    view.agente = "77";
    view.usuario = "old";
    // An empty name still overwrites the user field.
    frm.EAgenteExit();
    EXPECT_EQ(view.Captions(), Names{"100"});
    EXPECT_EQ(view.usuario, "");
}

// Describes one click of the login button: the password check's result, the ticked rows, the
// expected requests and boxes, and how many times the dialog closes.
struct LoginCase {
    const char* name;
    bool password_ok;
    std::initializer_list<int> ticked;
    Calls sent;
    std::vector<std::string> shown;
    int closed;
};

// GetLogin checks the password first; if it is wrong, only that request is sent and the message
// box shows. Next, the ticked queues are joined with "|" in list order and sent with code and
// password. With nothing ticked, a warning shows instead, and only a successful login closes the
// dialog.
TEST_F(FrmLogin, LoginButton) {
    // clang-format off
    const LoginCase cases[] = {
        {"three queues joined by bars", true, {0, 1, 2},
         {"GetLogin(77,s3nh@)", "LoginAgente(100|200|300,77,s3nh@)"}, {}, 1},
        {"one queue, no bar", true, {0}, {"GetLogin(77,s3nh@)", "LoginAgente(100,77,s3nh@)"}, {},
         1},
        {"first and last", true, {0, 2}, {"GetLogin(77,s3nh@)", "LoginAgente(100|300,77,s3nh@)"},
         {}, 1},
        {"nothing ticked", true, {}, {"GetLogin(77,s3nh@)"}, {kNoQueue}, 0},
        {"wrong password checked first", false, {}, {"GetLogin(77,s3nh@)"}, {kWrongPassword}, 0},
        {"wrong password with queues", false, {1}, {"GetLogin(77,s3nh@)"}, {kWrongPassword}, 0},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServerKnows({"100", "200", "300"}, "Ana");
        view.agente = "77";
        frm.EAgenteExit();
        Tick(c.ticked);
        view.senha = "s3nh@";
        agente.calls.clear();
        agente.login_ok = c.password_ok;
        boxes.shown.clear();
        view.closed = 0;
        frm.BLoginClick();
        EXPECT_EQ(agente.calls, c.sent);
        EXPECT_EQ(boxes.shown, c.shown);
        EXPECT_EQ(view.closed, c.closed);
    }
}

TEST_F(FrmLogin, LoginJoinsCarriedValuesAndSendsTheFieldsAsTheyAreNow) {
    ServerKnows({"100"}, "Ana");
    view.agente = "77";
    frm.EAgenteExit();
    // LoginAgente joins each entry's carried value, so the changed caption is not sent.
    view.entries[0].caption = "shown text";  // the carried value is what counts
    Tick({0});
    view.agente = "78";  // typed after leaving the field: sent, but CodAgente keeps 77
    view.senha = "pw";
    agente.calls.clear();
    frm.BLoginClick();
    EXPECT_EQ(agente.calls, (Calls{"GetLogin(78,pw)", "LoginAgente(100,78,pw)"}));
    EXPECT_EQ(state.CodAgente, "77");
}

TEST_F(FrmLogin, QueueNamesWithAccentsJoinWhole) {
    ServerKnows({"Suporte Técnico", "Ação"}, "Ana");
    view.agente = "77";
    frm.EAgenteExit();
    Tick({0, 1});
    agente.calls.clear();
    frm.BLoginClick();
    // Accented names are joined whole, and since no password was typed, it is sent empty.
    EXPECT_EQ(agente.calls.back(), "LoginAgente(Suporte Técnico|Ação,77,)");
}

}  // namespace
}  // namespace daduzo

namespace daduzo {
namespace {

const char kNoAnswerMessage[] = "message:Servidor não respondeu. Tente novamente.";

// While the answer is awaited the button is busy and a second click sends
// nothing; the dialog closes only once the login itself went through.
TEST_F(FrmLogin, TheDialogWaitsForTheAnswersAndCannotBeSubmittedTwice) {
    ServerKnows({"100"}, "Ana");
    view.agente = "77";
    frm.EAgenteExit();
    Tick({0});
    agente.calls.clear();
    agente.hold = true;
    frm.BLoginClick();
    EXPECT_TRUE(view.busy);
    frm.BLoginClick();
    // Only the password check went out; the second click during the wait sent nothing.
    EXPECT_EQ(agente.calls, Calls{"GetLogin(77,)"});
    agente.Complete();
    // The first answer starts the login request, and the button stays busy until that second
    // answer arrives.
    EXPECT_TRUE(view.busy);
    EXPECT_EQ(view.closed, 0);
    EXPECT_EQ(agente.calls.back(), "LoginAgente(100,77,)");
    agente.Complete();
    EXPECT_FALSE(view.busy);
    EXPECT_EQ(view.closed, 1);
    EXPECT_TRUE(boxes.shown.empty());
}

// Only a real "false" is a wrong password; a request that got no answer says
// so and leaves the dialog open.
TEST_F(FrmLogin, NoAnswerIsNotAWrongPassword) {
    struct Case {
        const char* name;
        // 0 fails the held password check; 1 first lets the check pass, then fails the login
        // request.
        int fail_at;  // 0: the password check, 1: the login
        Calls sent;
    } cases[] = {
        {"password check", 0, {"GetLogin(77,)"}},
        {"login", 1, {"GetLogin(77,)", "LoginAgente(100,77,)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServerKnows({"100"}, "Ana");
        view.agente = "77";
        frm.EAgenteExit();
        Tick({0});
        agente.calls.clear();
        boxes.shown.clear();
        view.closed = 0;
        agente.hold = true;
        frm.BLoginClick();
        if (c.fail_at == 1) agente.Complete();
        // Completing with a no-answer outcome fails whichever request is held, and shows the
        // no-answer message rather than the wrong-password one.
        agente.Complete({RequestOutcome::Kind::kNoAnswer, "Couldn't connect to server"});
        agente.hold = false;
        EXPECT_EQ(agente.calls, c.sent);
        EXPECT_EQ(boxes.shown, std::vector<std::string>{kNoAnswerMessage});
        EXPECT_EQ(view.closed, 0);
        EXPECT_FALSE(view.busy);
    }
}

}  // namespace
}  // namespace daduzo
