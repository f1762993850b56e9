// An agent's day with the real program against the simulated call centre:
// log in, calls offered by the server, every call-control button, pauses, the
// call list, the waiting-calls line, and the AMI server going away and back.
#include <QRegularExpression>
#include <QTableWidget>

#include "e2e_fixture.h"
#include "ui/qt/call_list_window.h"

namespace daduzo::testing {
namespace {

bool IsClock(const std::string& text) {
    return QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d$"))
        .match(QString::fromStdString(text))
        .hasMatch();
}

TEST_F(EndToEnd, WrongPasswordThenLogInToTheTickedQueues) {
    SeenBox seen;
    AnswerNextBox(seen, QMessageBox::Ok);
    LogIn("1001", "4321", {0, 1});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !seen.text.isEmpty(); }, kShortWait));
    EXPECT_EQ(seen.text, "Senha não confere.");
    LoginDialog& login = program_->frmLogin();
    ASSERT_TRUE(login.isVisible()) << "a wrong password keeps the dialog open";
    EXPECT_EQ(Find<QLineEdit>(login, "EUsuario")->text(), "Ana Souza");
    auto* list = Find<QListWidget>(login, "CheckListBox1");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), "suporte");
    EXPECT_EQ(list->item(1)->text(), "vendas");
    EXPECT_EQ(Agent("1001")["logged_in"], false);

    auto* senha = Find<QLineEdit>(login, "ESenha");
    senha->clear();
    QTest::keyClicks(senha, "1234");
    list->item(0)->setCheckState(Qt::Unchecked);  // only vendas
    Click(login, "BLogin");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !login.isVisible(); }, kShortWait));

    // The server's events bring the new state to the window.
    EXPECT_TRUE(Shows("LStatus", "Status: Logado"));
    EXPECT_TRUE(Shows("LAgente", "Agente: Ana Souza"));
    EXPECT_TRUE(Shows("LRamal", "Ramal: 2001"));
    const auto ana = Agent("1001");
    EXPECT_EQ(ana["ramal"], "2001");
    EXPECT_EQ(ana["queues"], nlohmann::json::array({"vendas"}));
}

TEST_F(EndToEnd, WaitingCallsLineFollowsTheQueues) {
    EXPECT_TRUE(Shows("LFila", "Filas: suporte(0) vendas(0) cobranca(0)", kQueuesWait));
    Call("cobranca", "21988887777");  // no agent in cobranca: the caller waits
    Call("cobranca", "21988886666");
    EXPECT_TRUE(Shows("LFila", "Filas: suporte(0) vendas(0) cobranca(2)", kQueuesWait));
}

TEST_F(EndToEnd, CallMusicConsultAndTransfer) {
    LogInAna();
    Call("suporte", "11987654321");

    // Ringing, then answered automatically: the number, the queue and the clock.
    EXPECT_TRUE(Shows("LNumero", "11987654321"));
    EXPECT_TRUE(Shows("LNumeroSecund", "suporte"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return IsClock(Label("LNumeroTime")); }, kShortWait))
        << Label("LNumeroTime");
    const std::string first = Label("LNumeroTime");
    EXPECT_TRUE(QTest::qWaitFor([&] { return Label("LNumeroTime") > first; }, kShortWait))
        << "the call clock runs: " << first << " then " << Label("LNumeroTime");

    Click(Princ(), "SBMusica");
    EXPECT_TRUE(Shows("LNumeroSecund", "Em música"));
    EXPECT_EQ(Agent("1001")["call"]["consulta"], "9997");
    Click(Princ(), "SBMusica");  // takes the caller off the music
    EXPECT_TRUE(Shows("LNumeroSecund", "suporte"));

    // A colleague at 2002 takes the transfer.
    ASSERT_TRUE(sim_->Run(
        [](sim::CallCentre& c) { return c.Login("suporte", "2002", "1002", "1234").ok; }));
    QTest::keyClicks(Find<QLineEdit>(Princ(), "EditNumero"), "2002");
    Click(Princ(), "SBConsultar");
    EXPECT_TRUE(Shows("LNumeroSecund", "C: 2002"));
    EXPECT_EQ(Agent("1001")["call"]["consulta"], "2002");

    Click(Princ(), "SBTransferir");
    EXPECT_TRUE(Shows("LNumero", ""));
    EXPECT_TRUE(Agent("1001")["call"].is_null());
    EXPECT_EQ(Agent("1002")["call"]["number"], "11987654321");
}

TEST_F(EndToEnd, PauseWithAReasonAndBack) {
    LogInAna();
    QMenu* menu = Princ().PopupMenu1();
    ASSERT_EQ(menu->actions().size(), 5) << "the pause reasons came at the first connection";

    Click(Princ(), "SBPause");
    ASSERT_TRUE(menu->isVisible()) << "not paused: the button offers the reasons";
    QAction* cafe = menu->actions().at(2);
    EXPECT_EQ(cafe->text(), "Café");
    cafe->trigger();
    menu->hide();

    auto* ipausa = Find<QLabel>(Princ(), "IPausa");
    EXPECT_TRUE(QTest::qWaitFor([&] { return ipausa->isVisible(); }, kShortWait));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Label("LNumeroSecundTime").starts_with("Café - 00:"); }, kShortWait))
        << Label("LNumeroSecundTime");
    EXPECT_EQ(Agent("1001")["paused"], true);
    EXPECT_EQ(Agent("1001")["pause_reason"], 3);

    Click(Princ(), "SBPause");  // paused: the same button ends the pause
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ipausa->isVisible(); }, kShortWait));
    EXPECT_EQ(Agent("1001")["paused"], false);
    EXPECT_TRUE(Shows("LNumeroSecundTime", ""));
}

TEST_F(EndToEnd, AnswerWithEnterHangUpAndCallBackFromTheList) {
    LogInAna();
    Click(Princ(), "SBModoAtendimento");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Find<QToolButton>(Princ(), "SBModoAtendimento")->text() == "M"; },
        kShortWait));

    Call("suporte", "1133334444");
    EXPECT_TRUE(Shows("LNumeroSecund", "suporte chamando"));
    auto* edit = Find<QLineEdit>(Princ(), "EditNumero");
    QTest::keyClick(edit, Qt::Key_Return);  // answers the ringing call
    EXPECT_TRUE(Shows("LNumeroSecund", "suporte"));
    EXPECT_EQ(Agent("1001")["call"]["ringing"], false);

    Click(Princ(), "SBDesligar");
    EXPECT_TRUE(Shows("LNumero", ""));
    EXPECT_TRUE(Agent("1001")["call"].is_null());

    Click(Princ(), "SBLigacoes");
    CallListWindow& lista = program_->frmListaLig();
    ASSERT_TRUE(lista.isVisible());
    QTableWidget* grid = lista.StringGrid1();
    // Open at once, filled when the answer arrives.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lista.Cell(2, 1).isEmpty(); }, kShortWait));
    EXPECT_EQ(lista.Cell(1, 1), "suporte");
    EXPECT_EQ(lista.Cell(2, 1), "1133334444");
    const QPoint row1 = grid->visualItemRect(grid->item(0, 2)).center();  // below the header
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, row1);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, row1);
    EXPECT_FALSE(lista.isVisible());
    EXPECT_EQ(edit->text(), "1133334444");

    Click(Princ(), "SBLigar");  // calls the number back
    EXPECT_TRUE(Shows("LNumero", "1133334444"));
    EXPECT_EQ(Agent("1001")["call"]["number"], "1133334444");
    EXPECT_TRUE(Agent("1001")["call"]["queue"].get<std::string>().empty());
}

TEST_F(EndToEnd, AmiServerGoneAndBackTheWindowRecoversByItself) {
    LogInAna();
    // Down for longer than the 15 s between reconnection attempts, so one of
    // them fails and shows it.
    EXPECT_EQ(Control("/sim/ami?down=16")["ok"], true);
    EXPECT_TRUE(Shows("LNumero", "Falha Conexão", 20000));
    EXPECT_EQ(Label("LNumeroSecund"), "Reconectando...");
    EXPECT_FALSE(Connected());

    // The next attempt after the server is back connects, logs in and refreshes:
    // at most two 15 s periods after the loss, with room for a loaded machine.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Connected(); }, 50000));
    EXPECT_TRUE(Shows("LNumero", ""));
    EXPECT_TRUE(Shows("LStatus", "Status: Logado"));

    // Events flow again.
    Call("suporte", "11912345678");
    EXPECT_TRUE(Shows("LNumero", "11912345678"));
}

}  // namespace
}  // namespace daduzo::testing
