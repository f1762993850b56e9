// daduzo-server's telephony half against a real Asterisk configured from
// deploy/asterisk: each command does in Asterisk what it says, the state
// follows a queue call from ringing to transfer, and survives a restart of
// the telephony and of Asterisk itself. Phones are Local channels.
#include "server/telephony.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "ami_session.h"
#include "asterisk_server.h"
#include "support/memory_directory.h"

namespace daduzo::testing {
namespace {

using namespace std::chrono_literals;
using server::CommandResult;
using server::ExtensionView;

// The desk's extension, used to look up state and to address key commands.
constexpr char kRamal[] = "2001";
constexpr char kCanal[] = "2001@telefones";  // the desk's Local/2001@telefones after "/"
// The default limit for each wait in these tests.
constexpr auto kWait = 15s;

// Each test gets its own Asterisk, a driver AMI session, an in-memory directory and
// daduzo-server's telephony running against them.
class RealTelephony : public ::testing::Test {
  protected:
    void SetUp() override {
        server_ = std::make_unique<AsteriskServer>(FreeLoopbackAddress());
        std::string why;
        ASSERT_TRUE(server_->Start(&why)) << why;
        Drive();
        // The directory knows agent 1001 in both queues before the telephony starts and is handed
        // it.
        directory_.SetAgent({"1001", "Ana Souza", {"suporte", "vendas"}});
        StartTelephony();
    }

    void TearDown() override {
        // The telephony stops first, then the driver, so neither is left talking to an Asterisk
        // that is gone.
        telephony_.reset();
        driver_.reset();
        // Asterisk's own messages are printed only when the test failed.
        if (HasFailure()) std::cerr << "Asterisk said:\n" << server_->Messages();
        server_.reset();
    }

    void Drive() {
        // The test's own AMI user; its collected messages are what Updates and the customer calls
        // use.
        driver_ = std::make_unique<AmiSession>(server_->address(), "teste", "teste");
        ASSERT_TRUE(driver_->LoggedIn());
    }

    void StartTelephony() {
        server::AmiSettings s;
        s.host = server_->address();
        s.user = "daduzo-server";
        s.secret = "troque-esta-senha-do-servidor";
        // {ramal} is filled with the extension, giving Local/2001@telefones for this test's desk.
        s.phone = "Local/{ramal}@telefones";
        s.log = [](const std::string& line) { std::cout << "telephony: " << line << "\n"; };
        telephony_ = server::StartTelephony(s, directory_);
        // Up to 40 s for the telephony to log in to AMI.
        ASSERT_TRUE(Eventually([&] { return telephony_->AmiUp(); }, 40s));
    }

    // Polls every 50 ms; a condition already true returns at once, and false comes back only once
    // the limit has passed.
    static bool Eventually(const std::function<bool()>& done, std::chrono::seconds limit = kWait) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }

    ExtensionView View() { return telephony_->Extension(kRamal); }
    // Waits until the extension's state satisfies the check, reading it again on each poll.
    bool Shows(const std::function<bool(const ExtensionView&)>& what,
               std::chrono::seconds limit = kWait) {
        return Eventually([&] { return what(View()); }, limit);
    }
    // Holds when a call is up and answered; consulta names the extension being consulted, empty
    // meaning none.
    static bool Calling(const ExtensionView& v, const std::string& consulta = "") {
        return v.call && !v.call->ringing && v.call->consulta == consulta;
    }
    std::string Queues() { return server_->Cli("queue show"); }

    void Ok(const CommandResult& r) { ASSERT_TRUE(r.ok) << r.message; }
    void LogIn(bool automatic) {
        Ok(telephony_->Login("1001", kRamal, {"suporte", "vendas"}, automatic));
        ASSERT_TRUE(
            Shows([](const ExtensionView& v) { return v.logged_in && v.queues.size() == 2; }));
        // The agent pool takes calls a moment after the login.
        ASSERT_TRUE(Eventually([&] { return Queues().find("(Not in use)") != std::string::npos; }));
    }
    // A customer dials the number of a queue (daduzo-entrada).
    void Customer(const std::string& number, const std::string& dialled) {
        const std::string reply = CallFromCustomer(*driver_, number, dialled);
        ASSERT_EQ(AmiHeader(reply, "Response"), "Success") << reply;
    }
    // Counts DaduzoUpdate user events with the given Header1 among the driver's messages from
    // index from on; each match adds the bool as 1.
    int Updates(const std::string& header, std::size_t from = 0) {
        int n = 0;
        for (const auto& m : driver_->Messages(from)) {
            n += AmiHeader(m, "UserEvent") == "DaduzoUpdate" && AmiHeader(m, "Header1") == header;
        }
        return n;
    }

    std::unique_ptr<AsteriskServer> server_;
    std::unique_ptr<AmiSession> driver_;
    MemoryDirectory directory_;
    std::unique_ptr<server::Telephony> telephony_;
};

// Counts overlapping matches: Count("aaa", "aa") is 2.
int Count(const std::string& text, const std::string& needle) {
    int n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

// How "queue show" lists the agent; one match for each queue the agent is in.
constexpr char kMember[] = "Ana Souza (Local/1001@agentes/n from Agent:1001)";

TEST_F(RealTelephony, EachCommandDoesInAsteriskWhatItSays) {
    LogIn(false);
    // Two matches: a member of both suporte and vendas.
    EXPECT_EQ(Count(Queues(), kMember), 2) << Queues();
    EXPECT_FALSE(View().automatic);

    Ok(telephony_->Pause("1001", true, "Almoço"));
    EXPECT_TRUE(
        Shows([](const ExtensionView& v) { return v.paused && v.pause_reason == "Almoço"; }));
    EXPECT_EQ(Count(Queues(), "(paused:Almoço"), 2) << Queues();
    // Pausing records when the pause began.
    EXPECT_GT(View().paused_since, 0);
    Ok(telephony_->Pause("1001", false, ""));
    EXPECT_TRUE(Shows([](const ExtensionView& v) { return !v.paused; }));
    EXPECT_EQ(Count(Queues(), "paused"), 0) << Queues();

    // The agent logged in with manual answering, so one toggle makes it automatic.
    Ok(telephony_->ToggleAnswerMode("1001"));
    EXPECT_TRUE(Shows([](const ExtensionView& v) { return v.automatic; }));

    // The agent's own call: connected without a key, the number dialled shown.
    Ok(telephony_->Dial("1001", "11955554444"));
    EXPECT_TRUE(Shows([](const ExtensionView& v) {
        return v.call && v.call->placed && v.call->numero == "11955554444";
    }));
    EXPECT_TRUE(Eventually([&] {
        return server_->Cli("core show channels").find("11955554444@telefones") !=
               std::string::npos;
    })) << server_->Cli("core show channels");
    // *0 hangs up the agent's call; the agent stays logged in.
    Ok(telephony_->Command("*0", kCanal));
    EXPECT_TRUE(Shows([](const ExtensionView& v) { return v.logged_in && !v.call; }));

    Ok(telephony_->Logoff("1001"));
    EXPECT_TRUE(Shows([](const ExtensionView& v) { return !v.logged_in; }));
    EXPECT_EQ(Count(Queues(), kMember), 0) << Queues();
    // Logoff also ends the agent's login in Asterisk, not just its queue membership.
    EXPECT_EQ(server_->Cli("agent show online").find("1001"), std::string::npos)
        << server_->Cli("agent show online");

    const auto calls = directory_.Calls();
    // Only the outgoing call was made in this test, so only it was recorded.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].numero, "11955554444");
    // No period is left open after the logoff.
    EXPECT_TRUE(directory_.OpenPeriods().empty());
}

TEST_F(RealTelephony, RefusesWhatCannotBeDoneAndChangesNothing) {
    const std::string before = Queues();
    // A queue the agent does not have is refused.
    EXPECT_EQ(telephony_->Login("1001", kRamal, {"inexistente"}, true).ok, false);
    EXPECT_EQ(telephony_->Login("1002", kRamal, {"suporte"}, true).message,
              "Agente 1002 não existe no Asterisk.");
    EXPECT_EQ(telephony_->Pause("1001", true, "x").message, "Agente não está logado.");
    // A key command on an extension with no agent logged in is refused.
    EXPECT_EQ(telephony_->Command("#", kCanal).message, "Nenhum agente logado no ramal 2001.");
    // A reason containing a line break is refused outright.
    EXPECT_EQ(telephony_->Pause("1001", true, "a\r\nAction: Hangup").ok, false);
    // None of the refused commands added a queue member.
    EXPECT_EQ(Count(Queues(), kMember), 0) << Queues();
}

TEST_F(RealTelephony, FollowsAQueueCallFromRingingToTransfer) {
    LogIn(false);
    // Messages before this index are ignored by the Updates counts below.
    const std::size_t from = driver_->Count();
    Customer("11987654321", "40040001");
    ASSERT_TRUE(Shows([](const ExtensionView& v) { return v.call && v.call->ringing; }));
    const auto call = *View().call;
    EXPECT_EQ(call.numero, "11987654321");
    EXPECT_EQ(call.fila, "suporte");
    EXPECT_EQ(call.dac, "40040001");
    // While it rings, the call is counted as waiting in its queue.
    EXPECT_EQ(telephony_->Waiting().at("suporte"), 1);

    // # answers the ringing call.
    Ok(telephony_->Command("#", kCanal));
    ASSERT_TRUE(Shows([](const ExtensionView& v) { return Calling(v); }));
    EXPECT_GT(View().call->started, 0);
    // Once answered, the caller no longer counts as waiting.
    EXPECT_EQ(telephony_->Waiting().at("suporte"), 0);

    // *2 followed by a number and # starts a consultation with that number.
    Ok(telephony_->Command("*29997#", kCanal));
    EXPECT_TRUE(Shows([](const ExtensionView& v) { return Calling(v, "9997"); }));
    // The consulted 9997 ends in the dialplan's Read of DADUZO_ESPERA.
    EXPECT_TRUE(Eventually([&] {
        return server_->Cli("core show channels").find("Read(DADUZO_ESPERA") != std::string::npos;
    }));
    // *3 ends the consultation and returns to the caller.
    Ok(telephony_->Command("*3", kCanal));
    EXPECT_TRUE(Shows([](const ExtensionView& v) { return Calling(v); }));

    Ok(telephony_->Command("*22002#", kCanal));
    EXPECT_TRUE(Shows([](const ExtensionView& v) { return Calling(v, "2002"); }));
    Ok(telephony_->Command("*3", kCanal));
    EXPECT_TRUE(Shows([](const ExtensionView& v) { return Calling(v); }));

    Ok(telephony_->Command("*22003#", kCanal));
    EXPECT_TRUE(Shows([](const ExtensionView& v) { return Calling(v, "2003"); }));
    // *4 transfers the caller to the consulted 2003 and frees the agent.
    Ok(telephony_->Command("*4", kCanal));
    EXPECT_TRUE(Shows([](const ExtensionView& v) { return v.logged_in && !v.call; }));
    // The caller talks to 2003 now.
    EXPECT_TRUE(Eventually([&] {
        return server_->Cli("core show channels").find("2003@telefones") != std::string::npos;
    }));

    // A caller waits while the agent is paused; the desks are told.
    Ok(telephony_->Pause("1001", true, "Café"));
    // The agent is paused, so this caller waits in vendas.
    Customer("21912345678", "40040002");
    EXPECT_TRUE(Eventually([&] { return telephony_->Waiting().at("vendas") == 1; }));
    // Ending the pause lets the waiting call ring at once.
    Ok(telephony_->Pause("1001", false, ""));
    ASSERT_TRUE(Shows([](const ExtensionView& v) { return v.call && v.call->ringing; }));
    EXPECT_EQ(View().call->fila, "vendas");
    Ok(telephony_->Command("#", kCanal));
    ASSERT_TRUE(Shows([](const ExtensionView& v) { return Calling(v); }));
    Ok(telephony_->Command("*0", kCanal));
    EXPECT_TRUE(Shows([](const ExtensionView& v) { return v.logged_in && !v.call; }));

    // Every change on extension 2001 was announced, more than ten of them.
    EXPECT_GT(Updates("2001", from), 10);
    // The caller answered at once was no news for the waiting line; the one
    // who waited was, when coming and when going.
    EXPECT_TRUE(Eventually([&] { return Updates("fila", from) >= 2; }));
    const auto calls = directory_.Calls();
    // Both queue calls are recorded, in the order they came.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].fila, "suporte");
    EXPECT_EQ(calls[1].fila, "vendas");
}

TEST_F(RealTelephony, AnswersByItselfInAutomaticMode) {
    LogIn(true);
    Customer("11987654321", "40040001");
    // The call arrives already answered, with no # sent.
    EXPECT_TRUE(Shows([](const ExtensionView& v) { return Calling(v); }));
}

// The picture without the instants that a reload may read a second apart.
ExtensionView Timeless(ExtensionView v) {
    // started becomes 1 when set and 0 when not, so two readings a second apart still compare
    // equal.
    if (v.call) v.call->started = v.call->started > 0;
    return v;
}

TEST_F(RealTelephony, KeepsTheStateAcrossRestartsOfItselfAndOfAsterisk) {
    LogIn(false);
    Customer("11987654321", "40040001");
    ASSERT_TRUE(Shows([](const ExtensionView& v) { return v.call && v.call->ringing; }));
    Ok(telephony_->Command("#", kCanal));
    ASSERT_TRUE(Shows([](const ExtensionView& v) { return Calling(v); }));
    Ok(telephony_->Pause("1001", true, "Almoço"));
    Ok(telephony_->Command("*29997#", kCanal));
    ASSERT_TRUE(Shows([](const ExtensionView& v) { return v.paused && Calling(v, "9997"); }));
    // Captures the answered call, the pause and the consultation together, to compare after each
    // restart.
    const ExtensionView before = View();

    // A fresh telephony has to rebuild this state from Asterisk and the directory.
    telephony_.reset();
    StartTelephony();
    EXPECT_TRUE(Shows([&](const ExtensionView& v) { return Timeless(v) == Timeless(before); }))
        << View().call.has_value();
    // The pause start survives exactly.
    EXPECT_EQ(View().paused_since, before.paused_since);
    // Asterisk's CallStarted and the moment the server saw the agent join.
    EXPECT_NEAR(View().call->started, before.call->started, 1);

    // Asterisk drops every call and login; the agent is called back in, with
    // the queues, the pause and the answering mode it had.
    server_->Cli("core restart now");
    // The telephony must notice that AMI is down before Asterisk comes back.
    EXPECT_TRUE(Eventually([&] { return !telephony_->AmiUp(); }));
    ASSERT_TRUE(server_->WaitFullyBooted());
    // The driver's session died with Asterisk, so a new one is opened.
    Drive();
    EXPECT_TRUE(Eventually([&] { return telephony_->AmiUp(); }, 40s));
    // The restart drops the call, so everything but the call must match.
    ExtensionView expected = before;
    expected.call.reset();
    EXPECT_TRUE(Shows([&](const ExtensionView& v) { return v == expected; }))
        << View().logged_in << View().paused << View().pause_reason;
    EXPECT_EQ(Count(Queues(), "(paused:Almoço"), 2) << Queues();
    // The call was written when Asterisk dropped it.
    EXPECT_EQ(directory_.Calls().size(), 1u);
}

}  // namespace
}  // namespace daduzo::testing
