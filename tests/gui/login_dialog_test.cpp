// The real login dialog: leaving the code field loads the queues, the login
// button checks the password and logs into the ticked queues.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

#include "gui_fixture.h"

namespace daduzo::testing {
namespace {

// Runs the whole path against a scripted server with four scripts answered, so a clean run ends
// with exactly four requests: the two lookups after leaving the code field, the password check,
// then the login.
TEST(LoginDialogGui, CodeTabPasswordTickAndLogin) {
    Desktop d;
    const std::string base = kScripts;
    // Each queue comes with an id and a name; the names become the checklist rows in the order
    // sent, so row 0 is "100" and row 1 is "Suporte".
    d.server.Answer(base + "cxListaFilaAgente.php",
                    HttpReply::Ok(R"([{"id":1,"fila":"100"},{"id":2,"fila":"Suporte"}])"));
    d.server.Answer(base + "cxGetAgente.php", HttpReply::Ok("Ana Souza"));
    d.server.Answer(base + "cxGetLogin.php", HttpReply::Ok("true"));
    d.server.Answer(base + "loginAgenteCTI.php", HttpReply::Ok(""));

    QTest::mouseClick(Find<QToolButton>(d.princ, "SBLogin"), Qt::LeftButton);
    // The dialog opens at once here because the fixture's status is not Logado.
    ASSERT_TRUE(d.login.isVisible()) << "status is not Logado: the dialog opens at once";
    EXPECT_EQ(d.login.windowTitle(), "Login");
    EXPECT_EQ(d.login.size(), QSize(351, 244));
    EXPECT_EQ(d.login.parentWidget(), &d.princ) << "no taskbar entry of its own";
    // The dialog must be the active window before focus checks and Tab key clicks behave as they
    // would for a user.
    QApplication::setActiveWindow(&d.login);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d.login));

    auto* agente = Find<QLineEdit>(d.login, "EAgente");
    auto* senha = Find<QLineEdit>(d.login, "ESenha");
    auto* list = Find<QListWidget>(d.login, "CheckListBox1");
    EXPECT_TRUE(agente->hasFocus());
    QTest::keyClicks(agente, "77");
    // Leaving the field starts the lookups without blocking, so the list and the agent name are
    // polled with WaitUntil rather than read at once.
    QTest::keyClick(agente, Qt::Key_Tab);  // leaving the field loads
    ASSERT_TRUE(WaitUntil([&] { return list->count() == 2; }));
    EXPECT_EQ(list->item(1)->text(), "Suporte");
    EXPECT_EQ(list->item(1)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(
        WaitUntil([&] { return Find<QLineEdit>(d.login, "EUsuario")->text() == "Ana Souza"; }));
    // The lookup sends the code with the "Agent/" prefix, while the login request later sends the
    // bare "77".
    EXPECT_EQ(d.Request(0).Param("agente"), "Agent/77");

    // The same Tab that started the lookups has moved focus on to the password field.
    EXPECT_TRUE(senha->hasFocus());
    QTest::keyClicks(senha, "s3&nh@");
    EXPECT_EQ(senha->echoMode(), QLineEdit::Password);
    // Both rows ticked, so the login's "fila" parameter joins the queue names, not the ids, with
    // "|" in list order: "100|Suporte".
    list->item(0)->setCheckState(Qt::Checked);
    list->item(1)->setCheckState(Qt::Checked);
    auto* button = Find<QPushButton>(d.login, "BLogin");
    QTest::mouseClick(button, Qt::LeftButton);
    // Disabled straight after the click, before any answer is in, so a second click cannot send a
    // second login.
    EXPECT_FALSE(button->isEnabled());  // busy until the answers are in

    ASSERT_TRUE(WaitUntil([&] { return !d.login.isVisible(); }));
    EXPECT_TRUE(button->isEnabled());
    // Exactly four: nothing beyond the scripted answers was requested.
    ASSERT_EQ(d.server.RequestCount(), 4u);
    EXPECT_EQ(Desktop::Script(d.Request(2)), "cxGetLogin.php");
    const auto login = d.Request(3);
    EXPECT_EQ(Desktop::Script(login), "loginAgenteCTI.php");
    EXPECT_EQ(login.Param("fila"), "100|Suporte");
    // The extension "2001" is never typed in this test; it comes from the fixture's state.
    EXPECT_EQ(login.Param("ramal"), "2001");
    EXPECT_EQ(login.Param("agente"), "77");
    EXPECT_EQ(login.Param("senha"), "s3&nh@");
    EXPECT_EQ(login.Param("originate"), "1");
    EXPECT_FALSE(d.login.isVisible());
    // A successful login shows no message box.
    EXPECT_TRUE(d.boxes.shown.empty());

    // Shown again: empty fields and list.
    QTest::mouseClick(Find<QToolButton>(d.princ, "SBLogin"), Qt::LeftButton);
    // Reopening clears the code field and the queue list left from the last login.
    EXPECT_EQ(agente->text(), "");
    EXPECT_EQ(list->count(), 0);
}

TEST(LoginDialogGui, WrongPasswordKeepsTheDialogOpen) {
    Desktop d;
    // Only the password check is answered; no code is typed, so no lookup runs before the click.
    d.server.Answer(std::string(kScripts) + "cxGetLogin.php", HttpReply::Ok("false"));
    d.login.show();
    QTest::mouseClick(Find<QPushButton>(d.login, "BLogin"), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return !d.boxes.shown.empty(); }));
    EXPECT_EQ(d.boxes.shown, std::vector<std::string>{"message:Senha não confere."});
    EXPECT_TRUE(d.login.isVisible());
}

// No answer is not a wrong password: the dialog stays open and says so,
// whether the server answers with an error or cannot be reached at all.
TEST(LoginDialogGui, AWebServiceThatDoesNotAnswerKeepsTheDialogOpen) {
    // The 503 answer is set up in both cases, but stopping the server makes it unreachable, so the
    // second case tests a refused connection.
    const struct {
        const char* name;
        bool stopped;
    } cases[] = {{"HTTP 503", false}, {"connection refused", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Desktop d;
        d.server.Answer(std::string(kScripts) + "cxGetLogin.php", HttpReply::Status(503));
        if (c.stopped) d.server.Stop();
        d.login.show();
        QTest::mouseClick(Find<QPushButton>(d.login, "BLogin"), Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] { return !d.boxes.shown.empty(); }));
        EXPECT_EQ(d.boxes.shown,
                  std::vector<std::string>{"message:Servidor não respondeu. Tente novamente."});
        EXPECT_TRUE(d.login.isVisible());
        // The button is enabled again after the failure, so the user can retry.
        EXPECT_TRUE(Find<QPushButton>(d.login, "BLogin")->isEnabled());
    }
}

// Enter in any field does what the login button does (once, while it waits
// for the answer); Escape closes the dialog and sends nothing.
TEST(LoginDialogGui, EnterInAnyFieldLogsInAndEscapeCloses) {
    Desktop d;
    // Drip holds back the "false" answer for 50 ms, so the keypad Enter arrives while the check is
    // still pending.
    d.server.Answer(std::string(kScripts) + "cxGetLogin.php",
                    HttpReply::Drip("false", std::chrono::milliseconds(50)));
    d.login.show();
    QApplication::setActiveWindow(&d.login);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d.login));
    // Counts every password-check request sent so far, across all fields.
    const auto password_checks = [&] {
        std::size_t n = 0;
        for (const auto& r : d.server.Requests()) n += Desktop::Script(r) == "cxGetLogin.php";
        return n;
    };
    std::size_t checks = 0;
    for (const char* field : {"EAgente", "ESenha", "CheckListBox1", "EUsuario"}) {
        SCOPED_TRACE(field);
        QWidget* w = Find<QWidget>(d.login, field);
        w->setFocus();
        ASSERT_TRUE(w->hasFocus());
        QTest::keyClick(w, Qt::Key_Return);
        QTest::keyClick(w, Qt::Key_Enter);  // the keypad's: the check is already on its way
        ++checks;
        ASSERT_TRUE(WaitUntil([&] { return d.boxes.shown.size() == checks; }));
        EXPECT_EQ(d.boxes.shown.back(), "message:Senha não confere.");
        // Two Enter keys per field, yet exactly one more check each time: the second press is
        // dropped while the first waits.
        EXPECT_EQ(password_checks(), checks);
    }
    EXPECT_TRUE(d.login.isVisible());

    Find<QWidget>(d.login, "ESenha")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(d.login.isVisible());
    // Waits longer than the 50 ms drip, so a request sent by Escape would have been counted.
    QTest::qWait(100);
    EXPECT_EQ(password_checks(), checks) << "Escape sends nothing";
}

TEST(LoginDialogGui, TabFollowsTheReadingOrderAndEveryFieldHasAMnemonic) {
    Desktop d;
    d.login.show();
    QApplication::setActiveWindow(&d.login);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d.login));
    // Each name must hold focus before its Tab is pressed; the Tab leaving BLogin is pressed but
    // its target is not checked.
    const char* const order[] = {"EAgente", "ESenha", "CheckListBox1", "EUsuario", "BLogin"};
    Find<QWidget>(d.login, order[0])->setFocus();
    for (const char* name : order) {
        EXPECT_EQ(QApplication::focusWidget(), Find<QWidget>(d.login, name)) << name;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }

    const struct {
        const char* label;
        Qt::Key key;
        const char* field;
    } mnemonics[] = {
        {"LAgente", Qt::Key_C, "EAgente"},
        {"LSenha", Qt::Key_S, "ESenha"},
        {"LUsuario", Qt::Key_N, "EUsuario"},
        {nullptr, Qt::Key_F, "CheckListBox1"},
    };
    for (const auto& m : mnemonics) {
        SCOPED_TRACE(m.field);
        if (m.label) {
            EXPECT_EQ(Find<QLabel>(d.login, m.label)->buddy(), Find<QWidget>(d.login, m.field));
        }
        // Focus starts on BLogin each time, so any move to the field is the shortcut's doing.
        Find<QWidget>(d.login, "BLogin")->setFocus();
        QTest::keyClick(&d.login, m.key, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), Find<QWidget>(d.login, m.field));
    }
}

}  // namespace
}  // namespace daduzo::testing
