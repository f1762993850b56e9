// Every action's function key: the same handler as its button, so the same
// requests on the wire; shown in the button's tooltip; working from any
// Daduzo window.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <filesystem>

#include "gui_fixture.h"

namespace daduzo::testing {
namespace {

// The state a key is tried in: a call with a consultation, or one without,
// or none, as the action needs to send something.
struct KeyCase {
    // The object name of the button looked up in the main window. Its function key is sent to the
    // same window, and each result is compared with the button's.
    const char* button;
    Qt::Key key;
    // Bina, Consulta and EmPausa are copied into AgentState by Prepare, and numero is typed into
    // EditNumero. Together they decide whether there is a call, a consultation or a pause for the
    // action to act on.
    std::string bina, consulta, em_pausa, numero;
};

// What reached the wire once the window settled.
std::vector<std::string> Wire(Desktop& d) {
    // A fixed wait rather than a predicate, since both halves are compared whatever they sent. A
    // request that arrives after 300 ms is left out of the comparison.
    QTest::qWait(300);
    std::vector<std::string> targets;
    for (const auto& r : d.server.Requests()) targets.push_back(r.target);
    return targets;
}

void Prepare(Desktop& d, const KeyCase& c) {
    // Only the SBLogin case starts logged in, so that button logs off and asks first. Every other
    // case starts logged off.
    d.state.StatusLogin = c.button == std::string("SBLogin") ? "Logado" : "Deslogado";
    d.state.Bina = c.bina;
    d.state.Consulta = c.consulta;
    d.state.EmPausa = c.em_pausa;
    d.state.ListaFila = "suporte";
    // FormCreate runs after the state fields above are set, with a callback that does nothing.
    d.frmPrinc.FormCreate([] {});
    d.princ.EditNumero(c.numero);
    d.princ.show();
    d.princ.activateWindow();
    // An ASSERT in a void helper only leaves Prepare; the caller's test goes on after a failure
    // here.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d.princ));
}

TEST(FunctionKeys, EachKeySendsWhatItsButtonSends) {
    const KeyCase cases[] = {
        {"SBLigar", Qt::Key_F2, "", "", "", "5511"},
        {"SBDesligar", Qt::Key_F3, "1188", "", "", ""},
        {"SBDesligar", Qt::Key_F3, "1188", "4000", "", ""},
        {"SBConsultar", Qt::Key_F4, "1188", "", "", "4000"},
        {"SBTransferir", Qt::Key_F5, "1188", "4000", "", ""},
        {"SBMusica", Qt::Key_F6, "1188", "", "", ""},
        {"SBMusica", Qt::Key_F6, "1188", "9997", "", ""},
        {"SBPause", Qt::Key_F7, "", "", "S", ""},
        {"SBModoAtendimento", Qt::Key_F8, "", "", "", ""},
        {"SBLigacoes", Qt::Key_F9, "", "", "", ""},
        {"SBLogin", Qt::Key_F10, "", "", "", ""},
    };
    // SBDesligar and SBMusica each appear twice, with and without a consultation number, so both
    // branches of those handlers are compared.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " " + c.consulta);
        std::vector<std::string> by_click, by_key;
        {
            // Each half gets a fresh Desktop and server, so requests from the click can never be
            // counted as the key's.
            Desktop d;
            Prepare(d, c);
            SeenBox seen;  // logging off asks first
            // The logoff box is modal; AnswerNextBox polls for it and clicks Yes, otherwise the
            // click would block in the box's event loop.
            if (d.state.StatusLogin == "Logado") AnswerNextBox(seen, QMessageBox::Yes);
            QTest::mouseClick(Find<QAbstractButton>(d.princ, c.button), Qt::LeftButton);
            by_click = Wire(d);
        }
        {
            Desktop d;
            Prepare(d, c);
            SeenBox seen;
            if (d.state.StatusLogin == "Logado") AnswerNextBox(seen, QMessageBox::Yes);
            QTest::keyClick(&d.princ, c.key);
            by_key = Wire(d);
        }
        // Two empty lists would pass the equality below, so each case must put at least one
        // request on the wire.
        EXPECT_FALSE(by_click.empty()) << "the case must send something to prove anything";
        EXPECT_EQ(by_key, by_click);
    }
}

TEST(FunctionKeys, TooltipsNameTheKeysAndKeysWorkFromTheOtherWindows) {
    Desktop d;
    const struct {
        const char* button;
        const char* tooltip;
    } tips[] = {
        {"SBLigar", "Origina ligação. (F2)"},
        {"SBDesligar", "Desliga a ligação. (F3)"},
        {"SBConsultar", "Faz consulta. (F4)"},
        {"SBTransferir", "Transfere ligação. (F5)"},
        {"SBMusica", "Música em espera (F6)"},
        {"SBPause", "Coloca/Remove atente da Pausa. (F7)"},
        {"SBModoAtendimento", "Muda para atendimento Automático (F8)"},
        {"SBLigacoes", "Lista as últimas ligações. (F9)"},
        {"SBLogin", "Faz LogIn/LogOff do agente. (F10)"},
        {"Button11", "Salvar log (F12)"},
    };
    for (const auto& t : tips) EXPECT_EQ(Find<QWidget>(d.princ, t.button)->toolTip(), t.tooltip);

    // From the call list's window, with the main window behind it.
    d.state.Bina = "1188";
    d.princ.show();
    d.lista.show();
    d.lista.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d.lista));
    // Counts what settled before, so that the request waited for next is the one F3 sent from the
    // list window.
    const std::size_t before = Wire(d).size();
    QTest::keyClick(&d.lista, Qt::Key_F3);
    ASSERT_TRUE(d.server.WaitForRequests(before + 1));
    EXPECT_EQ(d.server.Requests().back().Param("command"), "*0");

    // F12 saves the log like SalvaLog.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("daduzo_keys_" + std::to_string(QCoreApplication::applicationPid()));
    std::filesystem::create_directories(dir);
    const auto old = std::filesystem::current_path();
    // SalvaLog writes Daduzo.log into the current directory, so the test works in a folder named
    // by the process id and restores the old directory before checking.
    std::filesystem::current_path(dir);
    // Outside log mode F12 writes no file, so log mode is switched on first.
    d.state.ModoLog = true;
    QTest::keyClick(&d.lista, Qt::Key_F12);
    std::filesystem::current_path(old);
    EXPECT_TRUE(std::filesystem::exists(dir / "Daduzo.log"));
    std::filesystem::remove_all(dir);
}

TEST(FunctionKeys, PauseKeyOpensTheReasonsAndEnterKeepsItsRules) {
    Desktop d;
    d.server.Answer(std::string(kScripts) + "cxListaPausa.php",
                    HttpReply::Ok(R"([{"id":"3","d":"Almoço"}])"));
    d.frmPrinc.FormCreate([] {});
    d.princ.show();
    d.princ.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d.princ));
    // After AMI is reported up, the wait below holds until the menu has the single reason from the
    // cxListaPausa.php answer.
    d.frmPrinc.AmiChanged({AmiHealth::State::kUp, "", {}});
    QMenu* menu = d.princ.PopupMenu1();
    ASSERT_TRUE(WaitUntil([&] { return menu->actions().size() == 1; }));
    QTest::keyClick(&d.princ, Qt::Key_F7);
    EXPECT_TRUE(menu->isVisible());
    // Hidden so the open menu does not take the keys typed into EditNumero below.
    menu->hide();

    // Enter in the number field still dials.
    auto* edit = Find<QLineEdit>(d.princ, "EditNumero");
    edit->setFocus();
    QTest::keyClicks(edit, "5511");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(WaitUntil([&] {
        const auto r = d.server.Requests();
        return !r.empty() && Desktop::Script(r.back()) == "cxSetLigacao.php";
    }));
    // Dialling with Enter clears the number field.
    EXPECT_EQ(edit->text(), "");
}

}  // namespace
}  // namespace daduzo::testing
