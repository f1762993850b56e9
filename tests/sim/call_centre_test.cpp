/*
 * Exercises the simulator's call centre without sockets. The fixture provides a clock that moves
 * only when a test moves it, a seeded random source, and a sink storing each emitted AMI message
 * as serialized text. Tests call the operations the web scripts map to (Login, Pausa, Command,
 * Dial, OfferCall and others). They read the results from the status text AtendInfo returns, from
 * waiting counts, from recent-call JSON or from the recorded events. Time moves through Advance,
 * which also calls Tick so the centre acts on the elapsed time; adding to now_ directly changes
 * only what later reads compute.
 */
#include "call_centre.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace daduzo::sim {
namespace {

using namespace std::chrono_literals;

// Three agents from the built-in configuration: 1001 at 2001 (automatic,
// suporte+vendas), 1002 at 2002 (manual, suporte), 1003 at 2003 (vendas+cobranca).
class CallCentreTest : public ::testing::Test {
  protected:
    // now_, random_ and events_ are declared before centre_, so they already exist when it
    // captures them.
    CallCentreTest()
        : centre_(
              SimConfig::Defaults(), Timings{}, [this] { return now_; }, random_,
              [this](const AmiMessage& m) { events_.push_back(m.Serialize()); }) {}

    // Moving the clock alone changes only what reads compute; Tick lets the centre act on the time
    // that passed.
    void Advance(std::chrono::seconds s) {
        now_ += s;
        centre_.Tick();
    }

    // The answer of cxGetAtendInfo.php as key -> rest of the line.
    std::map<std::string, std::string> Atend(const std::string& ramal) {
        std::map<std::string, std::string> out;
        const std::string text = centre_.AtendInfo(ramal);
        std::size_t start = 0;
        while (start < text.size()) {
            const auto end = text.find("\r\n", start);
            const std::string line = text.substr(start, end - start);
            const auto bang = line.find('!');
            out[line.substr(0, bang)] = line.substr(bang + 1);
            start = end + 2;
        }
        return out;
    }

    // Looks through every event recorded since events_ was last cleared.
    bool Emitted(const std::string& needle) const {
        for (const auto& e : events_) {
            if (e.find(needle) != std::string::npos) return true;
        }
        return false;
    }

    // Every agent these tests log in uses password 1234.
    void LogIn(const std::string& code, const std::string& ramal, const std::string& filas) {
        ASSERT_TRUE(centre_.Login(filas, ramal, code, "1234").ok);
    }

    SimTime now_ = std::chrono::system_clock::from_time_t(1'700'000'000);
    SimRandom random_{7};
    std::vector<std::string> events_;
    CallCentre centre_;
};

TEST_F(CallCentreTest, LoggedOutPhoneShowsEveryItemEmpty) {
    // A logged-out phone still shows the agent's name and channel and its automatic mode as 1;
    // every other field is empty.
    EXPECT_EQ(centre_.AtendInfo("2001"),
              "login!Deslogado\r\nmembername!Ana Souza!Agent/1001\r\npausa!N!!\r\n"
              "tipo_atendimento!1\r\nbina!!\r\nbinadac!\r\nbinatime!\r\nconsulta!\r\n"
              "listafila!\r\n");
}

// Each row starts the agent 1001 at 2001 in a situation, sends one command and
// checks the outcome and what the status refresh then reads.
TEST_F(CallCentreTest, CommandsMoveTheAgentBetweenStates) {
    // The order matters: kRinging through kOnMusic all start with an offered call, and kInCall
    // through kOnMusic also answer it.
    enum Start { kLoggedOut, kIdle, kRinging, kInCall, kConsulting, kOnMusic, kPaused };
    struct Case {
        const char* name;
        Start start;
        std::function<Outcome(CallCentre&)> command;
        bool ok;
        std::map<std::string, std::string> expect;
    };
    // Builds a command that sends a keypad code from phone 2001.
    const auto cmd = [](std::string code) {
        return [code](CallCentre& c) { return c.Command(code, "2001"); };
    };
    // Keys missing from expect are not checked, and an empty map checks only ok. "pause with a
    // reason" reads S!2!0: reason 2, and 0 s because the clock never moves here. *29997# puts the
    // caller on music, shown as consulta 9997, and *4 to it is refused.
    const Case cases[] = {
        {"login",
         kLoggedOut,
         [](CallCentre& c) { return c.Login("suporte|vendas", "2001", "1001", "1234"); },
         true,
         {{"login", "Logado"}, {"listafila", "suporte|vendas|"}}},
        {"login with a wrong password",
         kLoggedOut,
         [](CallCentre& c) { return c.Login("suporte", "2001", "1001", "9"); },
         false,
         {{"login", "Deslogado"}}},
        {"login into a queue of another agent",
         kLoggedOut,
         [](CallCentre& c) { return c.Login("cobranca", "2001", "1001", "1234"); },
         false,
         {{"login", "Deslogado"}}},
        {"login without a queue",
         kLoggedOut,
         [](CallCentre& c) { return c.Login("", "2001", "1001", "1234"); },
         false,
         {}},
        {"logoff",
         kIdle,
         [](CallCentre& c) { return c.Logoff("1001"); },
         true,
         {{"login", "Deslogado"}, {"listafila", ""}}},
        {"logoff ends the call",
         kInCall,
         [](CallCentre& c) { return c.Logoff("1001"); },
         true,
         {{"login", "Deslogado"}, {"bina", "!"}, {"binatime", ""}}},
        {"pause with a reason",
         kIdle,
         [](CallCentre& c) { return c.Pausa("1001", "1", "2"); },
         true,
         {{"pausa", "S!2!0"}}},
        {"pause with an unknown reason",
         kIdle,
         [](CallCentre& c) { return c.Pausa("1001", "1", "99"); },
         false,
         {{"pausa", "N!!"}}},
        {"end of pause",
         kPaused,
         [](CallCentre& c) { return c.Pausa("1001", "0", "-1"); },
         true,
         {{"pausa", "N!!"}}},
        {"pause while logged out",
         kLoggedOut,
         [](CallCentre& c) { return c.Pausa("1001", "1", "2"); },
         false,
         {{"pausa", "N!!"}}},
        {"answering mode switches",
         kIdle,
         [](CallCentre& c) { return c.ToggleAnswerMode("1001"); },
         true,
         {{"tipo_atendimento", "0"}}},
        {"# answers a ringing call",
         kRinging,
         cmd("#"),
         true,
         {{"bina", "11988887777!suporte"}, {"binatime", "0"}}},
        {"*0 hangs up", kInCall, cmd("*0"), true, {{"bina", "!"}, {"binadac", ""}}},
        {"*0 without a call", kIdle, cmd("*0"), false, {{"bina", "!"}}},
        {"*2n# consults", kInCall, cmd("*21234#"), true, {{"consulta", "1234"}}},
        {"*2# without a number", kInCall, cmd("*2#"), false, {{"consulta", ""}}},
        {"a second consultation is refused",
         kConsulting,
         cmd("*25555#"),
         false,
         {{"consulta", "1234"}}},
        {"*29997# is music on hold", kInCall, cmd("*29997#"), true, {{"consulta", "9997"}}},
        {"*3 ends the consultation",
         kConsulting,
         cmd("*3"),
         true,
         {{"consulta", ""}, {"bina", "11988887777!suporte"}}},
        {"*3 takes the caller off music", kOnMusic, cmd("*3"), true, {{"consulta", ""}}},
        {"*3 without a consultation", kInCall, cmd("*3"), false, {}},
        {"*4 transfers to the consulted party",
         kConsulting,
         cmd("*4"),
         true,
         {{"bina", "!"}, {"consulta", ""}}},
        {"*4 to the music is refused", kOnMusic, cmd("*4"), false, {{"consulta", "9997"}}},
        {"*0 during a consultation drops everything",
         kConsulting,
         cmd("*0"),
         true,
         {{"bina", "!"}, {"consulta", ""}}},
        {"an unknown code", kInCall, cmd("*9"), false, {{"bina", "11988887777!suporte"}}},
        {"*2n# on a ringing call", kRinging, cmd("*21234#"), false, {{"consulta", ""}}},
        {"a code from a channel nobody uses",
         kInCall,
         [](CallCentre& c) { return c.Command("*0", "SIP/7777"); },
         false,
         {{"bina", "11988887777!suporte"}}},
        {"the channel may carry its technology",
         kInCall,
         [](CallCentre& c) { return c.Command("*0", "sip/2001"); },
         true,
         {{"bina", "!"}}},
        {"dial out",
         kIdle,
         [](CallCentre& c) { return c.Dial("1133334444", "local/1001@agentes-dial"); },
         true,
         {{"bina", "1133334444!Dial"}, {"binatime", "0"}}},
        {"dial out during a call",
         kInCall,
         [](CallCentre& c) { return c.Dial("1133334444", "local/1001@agentes-dial"); },
         false,
         {{"bina", "11988887777!suporte"}}},
        {"dial a number with letters",
         kIdle,
         [](CallCentre& c) { return c.Dial("11abc", "local/1001@agentes-dial"); },
         false,
         {{"bina", "!"}}},
        {"dial with an empty agent",
         kIdle,
         [](CallCentre& c) { return c.Dial("1133334444", "local/@agentes-dial"); },
         false,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh centre per row, with a sink that drops events, so no row sees another's state.
        // It shares the fixture's clock and random source.
        CallCentre centre(
            SimConfig::Defaults(), Timings{}, [this] { return now_; }, random_,
            [](const AmiMessage&) {});
        const auto step = [&](bool when, const std::function<Outcome()>& f) {
            if (when) {
                ASSERT_TRUE(f().ok);
            }
        };
        step(c.start != kLoggedOut,
             [&] { return centre.Login("suporte|vendas", "2001", "1001", "1234"); });
        // Switching 1001 to manual keeps the offered call ringing, so the row starts before any
        // answer.
        step(c.start == kRinging, [&] { return centre.ToggleAnswerMode("1001"); });
        step(c.start >= kRinging && c.start <= kOnMusic,
             [&] { return centre.OfferCall("suporte", "11988887777", "40043001", 60); });
        step(c.start >= kInCall && c.start <= kOnMusic,
             [&] { return centre.Command("#", "2001"); });
        step(c.start == kConsulting, [&] { return centre.Command("*21234#", "2001"); });
        step(c.start == kOnMusic, [&] { return centre.Command("*29997#", "2001"); });
        // Paused rows start with reason 3.
        step(c.start == kPaused, [&] { return centre.Pausa("1001", "1", "3"); });

        const Outcome outcome = c.command(centre);
        EXPECT_EQ(outcome.ok, c.ok) << outcome.message;
        const std::string atend = centre.AtendInfo("2001");
        for (const auto& [key, value] : c.expect) {
            // Each expectation must match a whole line: key!value followed by CRLF.
            EXPECT_NE(atend.find(key + "!" + value + "\r\n"), std::string::npos)
                << key << "!" << value << " not in\n"
                << atend;
        }
    }
}

TEST_F(CallCentreTest, ACallRingsThenAnAutomaticAgentAnswersAndTheClockRuns) {
    LogIn("1001", "2001", "suporte");
    // 45 is how long the caller stays once answered. The call is answered during the 2 s advance
    // and ends after 2 + 10 + 35 = 47 s, which is 45 s after the answer.
    ASSERT_TRUE(centre_.OfferCall("suporte", "11988887777", "40043001", 45).ok);
    EXPECT_EQ(Atend("2001")["bina"], "11988887777!suporte chamando");
    EXPECT_EQ(Atend("2001")["binatime"], "");
    Advance(2s);
    EXPECT_EQ(Atend("2001")["bina"], "11988887777!suporte");
    EXPECT_EQ(Atend("2001")["binadac"], "40043001");
    // The clock moves without a tick. binatime is computed at read time, so it reads 10 with no
    // state change.
    now_ += 10s;
    EXPECT_EQ(Atend("2001")["binatime"], "10");
    Advance(35s);  // the caller's 45 s are over
    EXPECT_EQ(Atend("2001")["bina"], "!");
    const auto recent = centre_.ListaAtendRamal("2001");
    ASSERT_EQ(recent.size(), 1u);
    // hora is the answer time, 2 s after the start, and duracao is the 45 s talked.
    EXPECT_EQ(
        recent[0].dump(),
        R"({"hora":"22:13:22","duracao":"45","dac":"40043001","fila":"suporte","numero":"11988887777"})");
}

TEST_F(CallCentreTest, AnUnansweredCallGoesToTheNextAgentAndNothingIsLost) {
    LogIn("1002", "2002", "suporte");  // manual answering
    ASSERT_TRUE(centre_.OfferCall("suporte", "11988887777", "", 60).ok);
    EXPECT_EQ(Atend("2002")["bina"], "11988887777!suporte chamando");
    LogIn("1001", "2001", "suporte");
    Advance(20s);  // 1002 does not answer: the call goes to 1001, free longer
    EXPECT_EQ(Atend("2002")["bina"], "!");
    EXPECT_EQ(Atend("2001")["bina"], "11988887777!suporte chamando");
    // Logging off the agent being rung hands the call back to 1002.
    ASSERT_TRUE(centre_.Logoff("1001").ok);  // logging off while it rings
    EXPECT_EQ(Atend("2002")["bina"], "11988887777!suporte chamando");
}

TEST_F(CallCentreTest, CallsWaitWhileNobodyIsFreeAndCallersGiveUp) {
    LogIn("1001", "2001", "suporte");
    ASSERT_TRUE(centre_.Pausa("1001", "1", "1").ok);
    ASSERT_TRUE(centre_.OfferCall("suporte", "11911112222", "", 60).ok);
    ASSERT_TRUE(centre_.OfferCall("suporte", "11933334444", "", 60).ok);
    EXPECT_EQ(centre_.Pendencia(), "suporte(2) vendas(0) cobranca(0)");
    EXPECT_EQ(Atend("2001")["bina"], "!");  // a paused agent is not rung
    ASSERT_TRUE(centre_.Pausa("1001", "0", "-1").ok);
    EXPECT_EQ(Atend("2001")["bina"], "11911112222!suporte chamando");  // first come, first served
    EXPECT_EQ(centre_.Pendencia(), "suporte(1) vendas(0) cobranca(0)");
    // Two ticks: by the second the remaining caller has waited 180 s and gives up, leaving no call
    // waiting.
    Advance(179s);
    Advance(1s);  // the second caller has waited 180 s
    EXPECT_EQ(centre_.Pendencia(), "suporte(0) vendas(0) cobranca(0)");
    EXPECT_TRUE(Emitted("Event: QueueCallerAbandon\r\n"));
}

TEST_F(CallCentreTest, TransferToAColleagueMovesTheCall) {
    LogIn("1001", "2001", "suporte");
    LogIn("1003", "2003", "vendas");
    ASSERT_TRUE(centre_.OfferCall("suporte", "11988887777", "", 60).ok);
    Advance(2s);
    // *2, a number and # consult that phone. *4 then hands the caller over, and binatime 0 on 2003
    // shows its clock starting at the transfer.
    ASSERT_TRUE(centre_.Command("*22003#", "2001").ok);
    EXPECT_EQ(Atend("2001")["consulta"], "2003");
    ASSERT_TRUE(centre_.Command("*4", "2001").ok);
    EXPECT_EQ(Atend("2001")["bina"], "!");
    EXPECT_EQ(Atend("2003")["bina"], "11988887777!suporte");
    EXPECT_EQ(Atend("2003")["binatime"], "0");
}

TEST_F(CallCentreTest, LoggingInAtAnOccupiedPhoneLogsTheOtherAgentOff) {
    LogIn("1001", "2001", "suporte");
    LogIn("1002", "2001", "suporte");
    EXPECT_EQ(Atend("2001")["membername"], "João Conceição!Agent/1002");
    // The earlier agent, the first entry of the state's agents, is no longer logged in.
    EXPECT_FALSE(centre_.State()["agents"][0]["logged_in"].get<bool>());
}

// The desktop only re-reads the server when an event names its phone, a queue
// device, or the queues: every change must send one, and a refused command none.
TEST_F(CallCentreTest, ChangesAnnounceThemselvesWithTheEventsTheDesktopWatches) {
    LogIn("1001", "2001", "suporte");
    EXPECT_TRUE(Emitted("Event: Newexten\r\n"));
    EXPECT_TRUE(Emitted("CallerIDNum: 2001\r\n"));
    EXPECT_TRUE(Emitted("Application: AgentLogin\r\nAppData: 1001\r\n"));
    EXPECT_TRUE(Emitted("UserEvent: DaduzoUpdate\r\nHeader1: 2001\r\n"));
    EXPECT_TRUE(Emitted("Device: Queue:suporte_avail\r\nState: NOT_INUSE\r\n"));

    events_.clear();
    ASSERT_TRUE(centre_.OfferCall("suporte", "11988887777", "", 60).ok);
    EXPECT_TRUE(Emitted("Event: NewConnectedLine\r\nPrivilege: call,all\r\nChannel: SIP/2001-"));
    EXPECT_TRUE(Emitted("Event: ExtensionStatus\r\nPrivilege: call,all\r\nExten: 2001\r\n"));
    EXPECT_TRUE(Emitted("Device: Local/1001@agentes\r\nState: RINGING\r\n"));
    EXPECT_TRUE(Emitted("Header1: 2001\r\n"));
    EXPECT_TRUE(Emitted("Device: Queue:suporte_avail\r\nState: INUSE\r\n"));

    events_.clear();
    ASSERT_TRUE(centre_.OfferCall("suporte", "11933334444", "", 60).ok);
    // With 2001 busy, the second call waits and is announced to the queue, not to the phone.
    EXPECT_TRUE(Emitted("Header1: fila\r\n"));
    EXPECT_FALSE(Emitted("Header1: 2001\r\n"));

    events_.clear();
    Advance(2s);
    EXPECT_TRUE(Emitted("Event: DialEnd\r\n"));
    ASSERT_TRUE(centre_.Command("*0", "2001").ok);
    EXPECT_TRUE(Emitted("Event: Hangup\r\nPrivilege: call,all\r\nChannel: SIP/2001-"));

    events_.clear();
    EXPECT_FALSE(centre_.Command("*4", "2001").ok);
    EXPECT_FALSE(centre_.Pausa("1001", "1", "77").ok);
    // A tick with no time passed must be silent too. events_.front() in the message is read only
    // when the check fails.
    Advance(0s);
    EXPECT_TRUE(events_.empty()) << events_.front();
}

TEST_F(CallCentreTest, DialOutMatchesTheDialEndTheDesktopWatches) {
    LogIn("1001", "2001", "suporte");
    events_.clear();
    ASSERT_TRUE(centre_.Dial("1133334444", "Local/1001@agentes-dial").ok);
    // The DialEnd channel is the dialled Local channel followed by "-".
    EXPECT_TRUE(
        Emitted("Event: DialEnd\r\nPrivilege: call,all\r\nChannel: Local/1001@agentes-dial-"));
    EXPECT_TRUE(Emitted("CallerIDNum: 2001\r\n"));
}

TEST_F(CallCentreTest, DirectoryAnswers) {
    EXPECT_EQ(
        centre_.ListaFilaAgente("Agent/1003").dump(),
        R"([{"agente":"Agent/1003","fila":"vendas"},{"agente":"Agent/1003","fila":"cobranca"}])");
    EXPECT_EQ(centre_.ListaFilaAgente("Agent/9999").dump(), "[]");
    EXPECT_EQ(centre_.NomeAgente("Agent/1003"), "Márcia Lima");
    EXPECT_EQ(centre_.NomeAgente("9999"), "");
    EXPECT_EQ(centre_.ListaPausa()[0].dump(), R"({"id":1,"descricao":"Almoço"})");
    EXPECT_TRUE(centre_.CheckPassword("1001", "1234"));
    EXPECT_FALSE(centre_.CheckPassword("1001", "12345"));
    // An empty agent and password never match.
    EXPECT_FALSE(centre_.CheckPassword("", ""));
}

TEST_F(CallCentreTest, BadTrafficIsRefused) {
    // Refused offers: an unknown queue, a two-digit number, and '!' in the dac or the number, '!'
    // being the field separator of the status lines.
    EXPECT_FALSE(centre_.OfferCall("nenhuma", "11988887777", "", 0).ok);
    EXPECT_FALSE(centre_.OfferCall("suporte", "12", "", 0).ok);
    EXPECT_FALSE(centre_.OfferCall("suporte", "11988887777", "4004!", 0).ok);
    EXPECT_FALSE(centre_.OfferCall("suporte", "119888877!7", "", 0).ok);
    // A caller hang-up fails when that phone has no call.
    EXPECT_FALSE(centre_.CallerHangup("2001").ok);
    // Fifty calls to vendas stay waiting, since no agent is logged in to take them; the 51st is
    // refused.
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(centre_.OfferCall("vendas", "11988887777", "", 0).ok);
    EXPECT_FALSE(centre_.OfferCall("vendas", "11988887777", "", 0).ok);  // queue full
}

}  // namespace
}  // namespace daduzo::sim
