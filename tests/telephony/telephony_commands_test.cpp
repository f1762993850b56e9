// The seven commands against the state the real Asterisk's events built:
// which actions each sends at each point of the day, and what each refuses
// without sending anything.
#include "server/telephony_commands.h"

#include <gtest/gtest.h>

#include "core_harness.h"

namespace daduzo::testing {
namespace {

using server::CommandResult;
using server::TelephonyCommands;
using Strings = std::vector<std::string>;
using Run = std::function<void(TelephonyCommands&, TelephonyCommands::Done)>;

// The same login channel as the harness's, which the Local template maps to extension 2001.
constexpr char kLogin[] = "Local/2001@telefones-00000000;1";

// The PlayDTMF line as Names renders it for one key sent to the login channel.
std::string Key(const char* digit) {
    return std::string("PlayDTMF Channel: ") + kLogin + " Digit: " + digit + " Receive: true";
}

// The default canal "2001@telefones" is extension 2001 under the harness's template.
Run Code(std::string code, std::string canal = "2001@telefones") {
    return [=](TelephonyCommands& c, TelephonyCommands::Done done) {
        c.Command(code, canal, std::move(done));
    };
}

// Each helper returns a closure that the core runs later with its own command object; Pause and
// Dial always act for agent 1001.
Run Login(std::string agente, std::string ramal, Strings queues, bool automatic) {
    return [=](TelephonyCommands& c, TelephonyCommands::Done done) {
        c.Login(agente, ramal, queues, automatic, std::move(done));
    };
}

Run Pause(bool paused, std::string reason) {
    return [=](TelephonyCommands& c, TelephonyCommands::Done done) {
        c.Pause("1001", paused, reason, std::move(done));
    };
}

Run Dial(std::string numero) {
    return [=](TelephonyCommands& c, TelephonyCommands::Done done) {
        c.Dial("1001", numero, std::move(done));
    };
}

Run Logoff(std::string agente) {
    return [=](TelephonyCommands& c, TelephonyCommands::Done done) {
        c.Logoff(agente, std::move(done));
    };
}

Run Toggle(std::string agente) {
    return [=](TelephonyCommands& c, TelephonyCommands::Done done) {
        c.ToggleAnswerMode(agente, std::move(done));
    };
}

// refusal is nullptr for a command that succeeds with "OK". Otherwise the command must fail with
// that text, and the case lists exactly the actions that reach Asterisk: none for most refusals,
// while "refuse a ringing call" succeeds with a Hangup.
struct Case {
    const char* name;
    const char* at;  // the step of the day after which it is given
    Run run;
    Strings actions;
    const char* refusal = nullptr;
};

const std::string kJoin =
    " Interface: Local/1001@agentes/n MemberName: Ana Souza StateInterface: Agent:1001 Paused: "
    "false";

// Each case names the transcript step after which it runs, so the same command is checked against
// different states. For example, "*3" ends a consultation at "consulting 2002" but sends one key
// at "on hold".
const Case kCases[] = {
    {"login",
     "start",
     Login("1001", "2001", {"suporte", "vendas"}, false),
     {"Originate Channel: Local/2001@telefones Context: daduzo-login Exten: *91001 Priority: 1 "
      "CallerID: \"Daduzo\" <2001> Timeout: 30000 Async: true Variable: AGENTACKCALL=yes "
      "Variable: DADUZO_ATENDE=manual",
      "QueueAdd Queue: suporte" + kJoin, "QueueAdd Queue: vendas" + kJoin}},
    {"login again with fewer queues",
     "logged in",
     Login("1001", "2001", {"suporte"}, true),
     {"QueueRemove Queue: vendas Interface: Local/1001@agentes/n"}},
    {"log-off",
     "logged in",
     Logoff("1001"),
     {"QueueRemove Queue: suporte Interface: Local/1001@agentes/n",
      "QueueRemove Queue: vendas Interface: Local/1001@agentes/n", "AgentLogoff Agent: 1001"}},
    {"pause",
     "logged in",
     Pause(true, "Almoço"),
     {"QueuePause Interface: Local/1001@agentes/n Paused: true Reason: Almoço"}},
    {"leave the pause",
     "paused",
     Pause(false, ""),
     {"QueuePause Interface: Local/1001@agentes/n Paused: false"}},
    {"dial",
     "logged in",
     Dial("11955554444"),
     {"Originate Channel: Local/1001@agentes-dial/n Context: daduzo-saida Exten: 11955554444 "
      "Priority: 1 CallerID: <11955554444> Timeout: 30000 Async: true Variable: "
      "DADUZO_RAMAL=2001"}},
    {"answer", "ringing", Code("#"), {Key("#")}},
    {"hang up", "answered", Code("*0"), {"Hangup Channel: Local/1001@agentes-00000002;2"}},
    {"music on hold", "answered", Code("*29997#"), {Key("*"), Key("8")}},
    {"off music", "on hold", Code("*3"), {Key("1")}},
    {"consult",
     "answered",
     Code("*22002#"),
     {std::string("Setvar Channel: ") + kLogin +
          " Variable: TRANSFER_CONTEXT Value: daduzo-destinos",
      std::string("Setvar Channel: ") + kLogin + " Variable: TRANSFER_EXTEN Value: 2002", Key("*"),
      Key("2")}},
    {"end the consultation",
     "consulting 2002",
     Code("*3"),
     {std::string("CancelAtxfer Channel: ") + kLogin}},
    {"transfer", "consulting 2003", Code("*4"), {Key("*"), Key("2")}},

    {"unknown agent",
     "start",
     Login("9999", "2001", {"suporte"}, true),
     {},
     "Agente 9999 não existe no Asterisk."},
    {"bad extension", "start", Login("1001", "20a1", {"suporte"}, true), {}, "Ramal inválido."},
    {"no queue", "start", Login("1001", "2001", {}, true), {}, "Nenhuma fila informada."},
    {"bad queue", "start", Login("1001", "2001", {"a,b"}, true), {}, "Fila inválida: a,b"},
    {"log-off logged off", "start", Logoff("1001"), {}, "Agente não está logado."},
    {"pause logged off", "start", Pause(true, "Almoço"), {}, "Agente não está logado."},
    {"pause without reason", "logged in", Pause(true, ""), {}, "Motivo de pausa vazio."},
    {"dial during a call", "answered", Dial("11955554444"), {}, "O agente já está em uma ligação."},
    {"dial letters", "logged in", Dial("11a"), {}, "Número inválido."},
    {"answer nothing ringing", "answered", Code("#"), {}, "Nenhuma ligação chamando."},
    {"hang up nothing", "logged in", Code("*0"), {}, "Nenhuma ligação em andamento."},
    {"refuse a ringing call",
     "ringing",
     Code("*0"),
     {"Hangup Channel: Local/1001@agentes-00000002;2"}},
    {"consult while ringing", "ringing", Code("*22002#"), {}, "Nenhuma ligação em andamento."},
    {"end no consultation", "answered", Code("*3"), {}, "Nenhuma consulta em andamento."},
    {"transfer to the music", "on hold", Code("*4"), {}, "Nenhuma consulta em andamento."},
    {"second consultation",
     "consulting 2002",
     Code("*22003#"),
     {},
     "Já há uma consulta em andamento."},
    {"consult letters", "answered", Code("*2x1#"), {}, "Número inválido."},
    {"consult without number", "answered", Code("*2#"), {}, "Comando desconhecido: *2#"},
    {"unknown code", "answered", Code("*9"), {}, "Comando desconhecido: *9"},
    {"nobody at the extension",
     "answered",
     Code("*0", "2002@telefones"),
     {},
     "Nenhum agente logado no ramal 2002."},
    {"channel of no phone",
     "answered",
     Code("*0", "2001@clientes"),
     {},
     "Canal inválido: 2001@clientes"},
    {"mode of a login from the phone",
     "logged in",
     Toggle("1001"),
     {},
     "O agente entrou pelo telefone, que atende sozinho: o modo de atendimento muda num login "
     "pelo Daduzo."},
    {"mode of an unknown agent",
     "logged in",
     Toggle("9999"),
     {},
     "Agente 9999 não existe no Asterisk."},
};

// Each case gets a fresh harness loaded up to its step, so no case sees another's actions.
TEST(TelephonyCommands, EachCommandSendsItsActionsOrSaysWhyNot) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CoreHarness h;
        h.LoadAt(c.at);
        std::optional<CommandResult> result;
        h.core().Run(c.run, [&](CommandResult r) { result = r; });
        // Needed for commands with several actions: the next action is written only after the one
        // before it is answered, as the Error test below shows.
        h.AnswerAll();
        EXPECT_EQ(CoreHarness::Names(h.Take()), c.actions);
        // The command must always report back, on refusal as well as on success.
        ASSERT_TRUE(result);
        EXPECT_EQ(result->ok, c.refusal == nullptr);
        EXPECT_EQ(result->message, c.refusal ? c.refusal : "OK");
    }
}

TEST(TelephonyCommands, AsterisksRefusalEndsTheCommandWithItsWords) {
    CoreHarness h;
    h.LoadAt("logged in");
    std::optional<CommandResult> result;
    h.core().Run(Logoff("1001"), [&](CommandResult r) { result = r; });
    h.Answer("Success");
    // The second QueueRemove fails, so the AgentLogoff is never written, and the result carries
    // Asterisk's Message after "Logoff não feito: ".
    h.Answer("Error", "Unable to remove interface from queue: No such queue");
    EXPECT_EQ(CoreHarness::Names(h.Take()).size(), 2u);  // the log-off was not sent
    ASSERT_TRUE(result);
    EXPECT_EQ(result->message,
              "Logoff não feito: Unable to remove interface from queue: No such "
              "queue");
}

TEST(TelephonyCommands, TheAnsweringModeChangesOnTheLoginChannelAndIsAnnounced) {
    CoreHarness h;
    // No events are fed: the state comes only from the "logged in" lists, and the Getvar reply
    // makes the login channel read "manual".
    h.core().LinkUp();
    h.AnswerReload("logged in");  // the login channel says "manual"
    h.Take();
    ASSERT_FALSE(h.published.at("2001").automatic);
    std::optional<CommandResult> result;
    h.core().Run(Toggle("1001"), [&](CommandResult r) { result = r; });
    h.AnswerAll();
    const auto actions = h.Take();
    EXPECT_EQ(CoreHarness::Names(actions), Strings{std::string("Setvar Channel: ") + kLogin +
                                                   " Variable: DADUZO_ATENDE Value: auto"});
    // The change of mode is also announced for extension 2001.
    EXPECT_EQ(CoreHarness::Updates(actions), Strings{"2001"});
    EXPECT_TRUE(h.published.at("2001").automatic);
    EXPECT_TRUE(result && result->ok);
}

TEST(TelephonyCommands, InAutomaticModeTheServerAnswersARingingCallUntilItIsAnswered) {
    CoreHarness h;
    h.core().LinkUp();
    h.AnswerReload("logged in");
    h.core().Run(Toggle("1001"), [](CommandResult) {});
    h.AnswerAll();
    h.Take();
    // In automatic mode, a ringing call makes the server send "#" to the login channel at once.
    h.Feed("ringing");
    EXPECT_EQ(CoreHarness::Names(h.Take()), Strings{Key("#")});
    // A Tick before kRepeat has passed writes nothing.
    h.core().Tick();  // too soon for another
    EXPECT_TRUE(CoreHarness::Names(h.Take()).empty());
    h.clock().advance(server::AutoAnswer::kRepeat);
    h.core().Tick();
    EXPECT_EQ(CoreHarness::Names(h.Take()), Strings{Key("#")});
    // Once the call is answered, later Ticks stop sending keys.
    h.Feed("answered");
    h.clock().advance(server::AutoAnswer::kRepeat);
    h.core().Tick();
    EXPECT_TRUE(CoreHarness::Names(h.Take()).empty());
}

TEST(TelephonyCommands, InManualModeTheAgentAnswers) {
    CoreHarness h;
    h.core().LinkUp();
    // The mode stays "manual", so neither the ringing nor a Tick after kRepeat sends a key.
    h.AnswerReload("logged in");  // "manual"
    h.Take();
    h.Feed("ringing");
    h.clock().advance(server::AutoAnswer::kRepeat);
    h.core().Tick();
    EXPECT_TRUE(CoreHarness::Names(h.Take()).empty());
}

}  // namespace
}  // namespace daduzo::testing
