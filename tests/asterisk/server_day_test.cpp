// The whole system: the desk program, daduzo-server (as a process, its
// database provisioned with its admin commands) and a real Asterisk from
// deploy/asterisk, through an agent's day, and through restarts of Asterisk
// and of the server. What the window shows is checked against what Asterisk
// says.
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTableWidget>
#include <QToolButton>

#include "asterisk_fixture.h"
#include "server_process.h"
#include "ui/qt/call_list_window.h"
#include "ui/qt/login_dialog.h"

namespace daduzo::testing {
namespace {

// This is how "queue show" lists the provisioned agent, once for each queue the agent is in.
constexpr char kMember[] = "Ana Souza (Local/1001@agentes/n from Agent:1001)";

// Counts overlapping matches, because the search resumes one character after each hit:
// Count("aaa", "aa") is 2.
int Count(const std::string& text, const std::string& needle) {
    int n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

// Adds a daduzo-server process between the desk and Asterisk; the desk is started against that
// server's port.
class ServerDay : public RealAsterisk {
  protected:
    void SetUp() override {
        RealAsterisk::SetUp();
        // If the base setup failed fatally there is no Asterisk to point the server at.
        if (HasFatalFailure()) return;
        // The server keeps its database and log inside the Asterisk folder and is given
        // Local/{ramal}@telefones as its phone.
        daduzo_server_ = std::make_unique<ServerProcess>(
            server_->folder() / "servidor", server_->address(), "Local/{ramal}@telefones");
        std::string why;
        // Provisioning must come first: the login below needs agent 1001 and the pause menu needs
        // the two reasons.
        ASSERT_TRUE(daduzo_server_->Provision(&why)) << why;
        ASSERT_TRUE(daduzo_server_->Start(&why)) << why;
        // The desk program is started with the AMI secret and told which port this server chose.
        StartProgram(kAmiSecret, daduzo_server_->port());
        ASSERT_TRUE(QTest::qWaitFor([&] { return program_->DM().connected(); }, kWait));
        ASSERT_TRUE(Shows("LStatus", "Status: Deslogado"));
    }
    void TearDown() override {
        // The desk goes first, so it never sees its server vanish while it is torn down.
        program_.reset();
        // The server's log is printed only when the test failed, to explain the failure.
        if (daduzo_server_ && HasFailure())
            std::cerr << "daduzo-server said:\n" << daduzo_server_->Log();
        // Resetting the process stops it through its destructor before Asterisk is torn down.
        daduzo_server_.reset();
        RealAsterisk::TearDown();
    }

    void Click(QWidget& window, const char* name) {
        QTest::mouseClick(Find<QAbstractButton>(window, name), Qt::LeftButton);
    }
    // The number field on the main window; Enter in it answers a ringing call.
    QLineEdit* Numero() { return Find<QLineEdit>(Princ(), "EditNumero"); }
    void Type(const std::string& number) {
        Numero()->clear();
        QTest::keyClicks(Numero(), QString::fromStdString(number));
    }
    std::string Mode() {
        return Find<QToolButton>(Princ(), "SBModoAtendimento")->text().toStdString();
    }
    // The pause indicator is visible only while the agent is paused.
    bool Paused() { return Find<QLabel>(Princ(), "IPausa")->isVisible(); }
    std::string Queues() { return server_->Cli("queue show"); }
    // Places a call as a customer dialling a queue's number; any reply other than Success fails
    // the test.
    void Customer(const std::string& number, const std::string& dialled) {
        const std::string reply = CallFromCustomer(*driver_, number, dialled);
        ASSERT_EQ(AmiHeader(reply, "Response"), "Success") << reply;
    }

    // Through the login dialog, both queues ticked.
    void LogIn() {
        Click(Princ(), "SBLogin");
        LoginDialog& login = program_->frmLogin();
        ASSERT_TRUE(login.isVisible());
        // Key clicks reach only the active window, so the dialog is activated before typing.
        QApplication::setActiveWindow(&login);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&login));
        auto* agente = Find<QLineEdit>(login, "EAgente");
        QTest::keyClicks(agente, "1001");
        QTest::keyClick(agente, Qt::Key_Tab);  // leaving the field loads the queues
        auto* list = Find<QListWidget>(login, "CheckListBox1");
        // Both provisioned queues, suporte and vendas, must be listed before they can be ticked.
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->count() == 2; }, kWait));
        for (int i = 0; i < 2; ++i) list->item(i)->setCheckState(Qt::Checked);
        QTest::keyClicks(Find<QLineEdit>(login, "ESenha"), "1234");
        Click(login, "BLogin");
        ASSERT_TRUE(Shows("LStatus", "Status: Logado"));
    }
    void SetMode(const std::string& mode) {
        // One click moves to the other mode, so the button is clicked only when the mode differs.
        if (Mode() != mode) Click(Princ(), "SBModoAtendimento");
        ASSERT_TRUE(QTest::qWaitFor([&] { return Mode() == mode; }, kWait)) << Mode();
    }
    void Pause(int reason) {
        Click(Princ(), "SBPause");
        // The click on the pause button opens this menu, which holds one action for each
        // provisioned reason.
        QMenu* menu = Princ().PopupMenu1();
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->actions().size() == 2; }, kWait));
        // Index 0 is the first reason and index 1 the second; the tests later check Almoço for 0
        // and Café for 1.
        menu->actions().at(reason)->trigger();
        // Triggering an action does not close the menu, so it is hidden by hand.
        menu->hide();
        ASSERT_TRUE(QTest::qWaitFor([&] { return Paused(); }, kWait));
    }

    std::unique_ptr<ServerProcess> daduzo_server_;
};

TEST_F(ServerDay, AnAgentsWholeDay) {
    LogIn();
    EXPECT_TRUE(Shows("LAgente", "Agente: Ana Souza"));
    // Two matches mean the agent was added to both queues.
    EXPECT_EQ(Count(Queues(), kMember), 2) << Queues();

    // Manual answering: the call rings until the agent answers with Enter.
    SetMode("M");
    Customer("11987654321", "40040001");
    EXPECT_TRUE(Shows("LNumero", "11987654321"));
    EXPECT_TRUE(Shows("LNumeroSecund", "suporte chamando"));
    // In manual mode the call rings until Enter is pressed in the number field.
    QTest::keyClick(Numero(), Qt::Key_Return);
    EXPECT_TRUE(Shows("LNumeroSecund", "suporte"));

    Type("2002");
    Click(Princ(), "SBConsultar");
    EXPECT_TRUE(Shows("LNumeroSecund", "C: 2002"));
    // Hanging up during a consultation ends only the consultation, so the queue call stays up.
    Click(Princ(), "SBDesligar");  // during a consultation: ends it
    EXPECT_TRUE(Shows("LNumeroSecund", "suporte"));

    // The first click puts the caller on music and the second takes the caller off it.
    Click(Princ(), "SBMusica");
    EXPECT_TRUE(Shows("LNumeroSecund", "Em música"));
    Click(Princ(), "SBMusica");
    EXPECT_TRUE(Shows("LNumeroSecund", "suporte"));

    Type("2003");
    Click(Princ(), "SBConsultar");
    EXPECT_TRUE(Shows("LNumeroSecund", "C: 2003"));
    Click(Princ(), "SBTransferir");
    // After the transfer the agent is free, so the number label clears.
    EXPECT_TRUE(Shows("LNumero", ""));

    // Paused, a caller waits, and the waiting-calls line says so.
    Pause(0);
    // The pause timer may already have ticked past 00:00 when checked, so any time after the
    // reason is accepted.
    EXPECT_TRUE(Shows("LNumeroSecundTime", "Almoço - 00:00", kWait) ||
                Label("LNumeroSecundTime").starts_with("Almoço - "))
        << Label("LNumeroSecundTime");
    // The pause is set in both queues, each showing the reason.
    EXPECT_EQ(Count(Queues(), "(paused:Almoço"), 2) << Queues();
    Customer("21912345678", "40040002");
    // The call to 40040002 waits in vendas because the only agent is paused.
    EXPECT_TRUE(Shows("LFila", "Filas: suporte(0) vendas(1)"));
    // A second click on the pause button ends the pause without a menu.
    Click(Princ(), "SBPause");  // back: the caller rings at once
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Paused(); }, kWait));
    EXPECT_EQ(Count(Queues(), "paused"), 0) << Queues();
    EXPECT_TRUE(Shows("LNumeroSecund", "vendas chamando"));
    QTest::keyClick(Numero(), Qt::Key_Return);
    EXPECT_TRUE(Shows("LNumeroSecund", "vendas"));
    EXPECT_TRUE(Shows("LFila", "Filas: suporte(0) vendas(0)"));
    Click(Princ(), "SBDesligar");
    EXPECT_TRUE(Shows("LNumero", ""));

    // Automatic answering: the server answers for the agent.
    SetMode("A");
    // In automatic mode no Enter is needed; the call is shown as answered straight away.
    Customer("11955550000", "40040001");
    EXPECT_TRUE(Shows("LNumero", "11955550000"));
    EXPECT_TRUE(Shows("LNumeroSecund", "suporte"));
    Click(Princ(), "SBDesligar");
    EXPECT_TRUE(Shows("LNumero", ""));

    Type("11955554444");
    Click(Princ(), "SBLigar");
    EXPECT_TRUE(Shows("LNumero", "11955554444"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // The outgoing call reaches the dialplan as the dialled number at telefones.
            return server_->Cli("core show channels").find("11955554444@telefones") !=
                   std::string::npos;
        },
        kWait));
    Click(Princ(), "SBDesligar");
    EXPECT_TRUE(Shows("LNumero", ""));

    // The day's calls, newest first (the list is asked for each time it opens).
    const std::string numbers = "11955554444 11955550000 21912345678 11987654321 ";
    QTableWidget* grid = program_->frmListaLig().StringGrid1();
    auto rows = [&] {
        std::string out;
        for (int row = 0; row < grid->rowCount(); ++row) {
            // Rows with no item in the number column are skipped.
            if (auto* item = grid->item(row, 2)) out += item->text().toStdString() + " ";
        }
        return out;
    };
    // Closing the list and reopening it makes the desk fetch the list again, because the latest
    // call may not be recorded at the first fetch.
    auto reopened = [&] {
        program_->frmListaLig().close();
        if (!QTest::qWaitFor([&] { return !program_->frmListaLig().isVisible(); }, 1000))
            return false;
        Click(Princ(), "SBLigacoes");
        // starts_with lets any older rows follow today's four calls.
        return QTest::qWaitFor([&] { return rows().starts_with(numbers); }, 1000);
    };
    // Whole close-and-reopen rounds are retried until the list matches or kWait runs out.
    EXPECT_TRUE(QTest::qWaitFor(reopened, kWait)) << rows();
    program_->frmListaLig().close();

    SeenBox seen;
    // The logout click asks for confirmation, and this answers Yes to the next box.
    AnswerNextBox(seen, QMessageBox::Yes);
    Click(Princ(), "SBLogin");
    EXPECT_TRUE(Shows("LStatus", "Status: Deslogado"));
    // After logout the agent is a member of no queue.
    EXPECT_EQ(Count(Queues(), kMember), 0) << Queues();
    program_->frmLogin().close();
    // Zero means the server exited by itself on SIGTERM instead of being killed.
    EXPECT_EQ(daduzo_server_->Stop(), 0) << daduzo_server_->Log();
}

TEST_F(ServerDay, TheWindowShowsTheSameAfterRestartsOfTheServerAndOfAsterisk) {
    LogIn();
    SetMode("M");
    Pause(1);
    // The window's state as one string: status, agent, extension, mode, pause flag, and the pause
    // reason without its running time.
    auto window = [&] {
        return Label("LStatus") + "|" + Label("LAgente") + "|" + Label("LRamal") + "|" + Mode() +
               "|" + (Paused() ? "paused" : "") + "|" +
               Label("LNumeroSecundTime").substr(0, std::string("Café - ").size());
    };
    // The second pause reason and manual mode, as set just above.
    const std::string before = "Status: Logado|Agente: Ana Souza|Ramal: 2001|M|paused|Café - ";
    ASSERT_TRUE(QTest::qWaitFor([&] { return window() == before; }, kWait)) << window();
    // Waits up to 40 s for the count of the desk's HTTP log entries to go above the count it is
    // given.
    auto refreshed_after = [&](int requests_before) {
        return QTest::qWaitFor([&] { return LogEntries("HttpGet <=", "") > requests_before; },
                               40000);
    };

    // The server is stopped and started on the same port, so the desk keeps its address.
    EXPECT_EQ(daduzo_server_->Stop(), 0) << daduzo_server_->Log();
    std::string why;
    ASSERT_TRUE(daduzo_server_->Start(&why)) << why;
    // The restarted server tells the desk, which reads its status again.
    EXPECT_TRUE(refreshed_after(LogEntries("HttpGet <=", "")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window() == before; }, kWait)) << window();

    // The restart drops every login in Asterisk, the agent's included.
    server_->Cli("core restart now");
    ASSERT_TRUE(server_->WaitFullyBooted());
    // The server calls the agent's phone back into the login, paused as before.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Count(Queues(), "(paused:Café") == 2; }, 40000))
        << Queues();
    // The agent must be logged in again before the desk can show the same window.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return server_->Cli("agent show online").find("1001") != std::string::npos; },
        40000));
    // The desk's own AMI link went down with Asterisk and has to log in again first.
    EXPECT_TRUE(QTest::qWaitFor([&] { return program_->DM().connected(); }, 40000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window() == before; }, 40000)) << window();
}

}  // namespace
}  // namespace daduzo::testing
