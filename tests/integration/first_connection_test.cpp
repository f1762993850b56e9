// The main window's first showing over the real data module, web-service
// client and HTTP transport: a server that is down at start still gets the
// pause reasons loaded, once the link comes up.
#include <gtest/gtest.h>

#include <chrono>

#include "support/loopback_ami_server.h"
#include "support/recording_http_server.h"
#include "support/workstation.h"

namespace daduzo::testing {
namespace {

constexpr char kScripts[] = "/phpagi20/zerovEvivEderu/";

struct FirstConnection : ::testing::Test {
    FirstConnection() {
        w.state.Ramal = "2001";
        w.state.Serv = "127.0.0.1";
        w.Start(ami.port());
        w.state.UrlBase = web.Url(kScripts);
        web.Answer(std::string(kScripts) + "cxListaPausa.php",
                   HttpReply::Ok(R"([{"id":4,"d":"Lanche"},{"id":9,"d":"Reuni\u00e3o"}])"));
    }
    std::size_t PauseQueries() const {
        std::size_t n = 0;
        for (const auto& r : web.Requests()) n += r.path.ends_with("cxListaPausa.php");
        return n;
    }
    bool Up() {
        return w.loop.wait_until([&] { return w.dm.connected(); });
    }

    LoopbackAmiServer ami;
    RecordingHttpServer web;
    Workstation w;
};

TEST_F(FirstConnection, ServerUpAtStartLoadsThePauseReasonsOnce) {
    w.frm.FormShow([&] { w.dm.Connect(); });
    ASSERT_TRUE(Up());
    w.loop.run_posted();
    EXPECT_TRUE(w.state.AtualizaPendente);
    ASSERT_EQ(w.view.menu.size(), 2u);
    EXPECT_EQ(w.view.menu[1], (std::pair<std::string, int>{"Reunião", 9}));
    EXPECT_EQ(PauseQueries(), 1u);
}

TEST_F(FirstConnection, ServerDownAtStartLoadsThePauseReasonsAtTheReconnection) {
    ami.Stop();
    w.frm.FormShow([&] { w.dm.Connect(); });
    ASSERT_TRUE(w.loop.wait_until([&] { return w.view.Get("LNumero") == "Falha Conexão"; }));
    EXPECT_EQ(w.log.Memo1()[0], "AMI: Erro na conexão-Connection refused");
    EXPECT_TRUE(w.view.menu.empty());
    EXPECT_EQ(PauseQueries(), 0u);

    ami.Restart();
    w.loop.advance(std::chrono::seconds(15));  // the reconnection timer's period
    ASSERT_TRUE(Up());
    w.loop.run_posted();
    EXPECT_EQ(w.view.menu.size(), 2u);
    EXPECT_EQ(PauseQueries(), 1u);

    // A later loss and reconnection does not add the reasons again.
    ami.Drop();
    ASSERT_TRUE(w.loop.wait_until([&] { return !w.dm.connected(); }));
    w.loop.advance(std::chrono::seconds(15));
    ASSERT_TRUE(Up());
    w.loop.run_posted();
    EXPECT_EQ(w.view.menu.size(), 2u);
    EXPECT_EQ(PauseQueries(), 1u);
}

}  // namespace
}  // namespace daduzo::testing
