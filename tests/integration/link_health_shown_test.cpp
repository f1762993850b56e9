// What the agent sees when a link fails, over the real data module, web
// client and main-window presenter against loopback servers: the loss, the
// refusal and a failed request are on screen at once, and the pause reasons
// still load after a failed first try.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "support/loopback_ami_server.h"
#include "support/recording_http_server.h"
#include "support/workstation.h"

namespace daduzo::testing {
namespace {

constexpr char kScripts[] = "/phpagi20/zerovEvivEderu/";
constexpr char kShutdown[] =
    "Event: Shutdown\r\nPrivilege: system,all\r\nShutdown: Cleanly\r\nRestart: True\r\n\r\n";

struct LinkHealthShown : ::testing::Test {
    LinkHealthShown() {
        w.state.Ramal = "2001";
        w.state.CodAgente = "77";
        w.state.Serv = "127.0.0.1";
        w.Start(ami.port());
        w.state.UrlBase = web.Url(kScripts);
        w.frm.FormCreate([] {});
    }
    bool Shows(const std::string& element, const std::string& text) {
        return w.loop.wait_until([&] { return w.view.Get(element) == text; });
    }
    bool IndicatorIs(const std::string& element, const std::string& start) {
        return w.loop.wait_until([&] { return w.view.Get(element).starts_with(start); });
    }
    void Up() {
        w.frm.FormShow([&] { w.dm.Connect(); });
        ASSERT_TRUE(w.loop.wait_until([&] { return w.dm.connected(); }));
        ASSERT_TRUE(IndicatorIs("AmiIndicator", "AMI ok|"));
    }

    LoopbackAmiServer ami;
    RecordingHttpServer web;
    Workstation w;
};

// No reconnection tick passes (the manual clock stands still): the window
// shows the loss the moment it happens.
TEST_F(LinkHealthShown, ACloseOrAShutdownIsShownAtOnce) {
    const struct {
        const char* name;
        std::function<void()> lose;
    } cases[] = {
        {"close", [&] { ami.Drop(); }},
        {"reset", [&] { ami.Drop(true); }},
        {"Shutdown event", [&] { ami.Send(kShutdown); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Up();
        w.view.values.erase("LNumero");
        c.lose();
        EXPECT_TRUE(Shows("LNumero", "Falha Conexão"));
        EXPECT_EQ(w.view.Get("LNumeroSecund"), "Reconectando...");
        EXPECT_TRUE(IndicatorIs("AmiIndicator", "AMI retrying|AMI: sem conexão, reconectando"));
        w.loop.advance(std::chrono::seconds(15));  // the next attempt logs in again
        ASSERT_TRUE(IndicatorIs("AmiIndicator", "AMI ok|"));
    }
}

// Asterisk answers a wrong secret with an error and closes the link about a
// second later; the close must not turn the refusal into a plain loss.
TEST_F(LinkHealthShown, ARefusalStaysShownWhenTheServerThenCloses) {
    ami.SetMode(LoopbackAmiServer::Mode::kSilent);
    w.frm.FormShow([&] { w.dm.Connect(); });
    ASSERT_TRUE(w.loop.wait_until([&] { return !ami.Received(0).empty(); }));
    ami.Send("Response: Error\r\nMessage: Authentication failed\r\n\r\n");
    ami.Drop();
    EXPECT_TRUE(Shows("LNumero", "Login recusado"));
    EXPECT_EQ(w.view.Get("LNumeroSecund"), "Authentication failed");
    EXPECT_TRUE(IndicatorIs("AmiIndicator", "AMI refused|"));
    w.loop.advance(std::chrono::seconds(1));
    w.loop.run_posted();
    EXPECT_EQ(w.view.Get("LNumero"), "Login recusado");
    EXPECT_TRUE(w.view.Get("AmiIndicator").starts_with("AMI refused|"));
    EXPECT_FALSE(w.dm.connected());
}

TEST_F(LinkHealthShown, AFailedCommandIsShownWithTheWebIndicator) {
    web.Answer(std::string(kScripts) + "cxSetCommand.php", HttpReply::Status(500));
    Up();
    w.state.Bina = "11987654321";
    w.frm.SBDesligarClick();
    EXPECT_TRUE(Shows("Aviso", "Comando *0: o servidor não respondeu."));
    EXPECT_TRUE(IndicatorIs("WebIndicator", "Web failing|Serviço web: falhando"));

    web.Answer(std::string(kScripts) + "cxSetCommand.php", HttpReply::Ok(""));
    w.frm.SBDesligarClick();
    EXPECT_TRUE(IndicatorIs("WebIndicator", "Web ok|Serviço web: respondendo"));
}

TEST_F(LinkHealthShown, PauseReasonsLoadOnTheFirstClickAfterAFailure) {
    const std::string lista = std::string(kScripts) + "cxListaPausa.php";
    web.Answer(lista, HttpReply::Status(503));
    Up();
    ASSERT_TRUE(IndicatorIs("WebIndicator", "Web failing|"));
    EXPECT_TRUE(w.view.menu.empty());

    web.Answer(lista, HttpReply::Ok(R"([{"id":4,"d":"Lanche"}])"));
    w.frm.SBPauseClick();
    ASSERT_TRUE(w.loop.wait_until([&] { return !w.view.menu.empty(); }));
    EXPECT_EQ(w.view.menu[0], (std::pair<std::string, int>{"Lanche", 4}));
}

}  // namespace
}  // namespace daduzo::testing
