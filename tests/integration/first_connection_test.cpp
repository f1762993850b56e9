// The main window's first showing over the real data module, web-service
// client and HTTP transport: a server that is down at start still gets the
// pause reasons loaded, at the first reconnection that succeeds.
#include <gtest/gtest.h>

#include <chrono>

#include "ami/data_module.h"
#include "core/manual_event_loop.h"
#include "support/loopback_ami_server.h"
#include "support/recording_http_server.h"
#include "support/recording_windows.h"
#include "ui/agente_call_center.h"
#include "ui/frm_princ.h"
#include "webservice/agente.h"
#include "webservice/http_get.h"

namespace daduzo::testing {
namespace {

constexpr char kScripts[] = "/phpagi20/zerovEvivEderu/";

struct Workstation {
    Workstation() {
        state.Ramal = "2001";
        state.Serv = "127.0.0.1";
        state.ModoLog = true;
        dm.SetStatusService(&agente);
        dm.SetOnReconnected([this] { frm.AfterReconnection(); });
        dm.DataModuleCreate();
        dm.Telnet().SetPort(ami.port());
        state.UrlBase = web.Url(kScripts);
        web.Answer(std::string(kScripts) + "cxListaPausa.php",
                   HttpReply::Ok(R"([{"id":4,"d":"Lanche"},{"id":9,"d":"Reuni\u00e3o"}])"));
    }
    std::size_t PauseQueries() const {
        std::size_t n = 0;
        for (const auto& r : web.Requests()) n += r.path.ends_with("cxListaPausa.php");
        return n;
    }

    LoopbackAmiServer ami;
    RecordingHttpServer web;
    ManualEventLoop loop;
    AgentState state;
    ActivityLog log{state, loop.clock()};
    RecordingMainView view;
    RecordingMainWindowView window;
    RecordingMessageBoxes boxes;
    RecordingUrlOpener opener;
    TDM dm{state, log, loop, view};
    CurlWebTransport transport{dm.Link(), log};
    Agente agente{
        {state, transport, dm.Link(), view, boxes, opener, loop.clock(), &dm.TimerFila()}};
    AgenteCallCenter center{agente};
    TfrmPrinc frm{{state, loop.clock(), log, view, window, boxes, center}};
};

TEST(FirstConnection, ServerUpAtStartLoadsThePauseReasonsOnce) {
    Workstation w;
    w.frm.FormShow([&] { w.dm.Telnet().Connect(); });
    EXPECT_TRUE(w.dm.Link().connected());
    EXPECT_TRUE(w.state.AtualizaPendente);
    ASSERT_EQ(w.view.menu.size(), 2u);
    EXPECT_EQ(w.view.menu[1], (std::pair<std::string, int>{"Reunião", 9}));
    EXPECT_EQ(w.PauseQueries(), 1u);
}

TEST(FirstConnection, ServerDownAtStartLoadsThePauseReasonsAtTheReconnection) {
    Workstation w;
    w.ami.Stop();
    w.frm.FormShow([&] { w.dm.Telnet().Connect(); });
    EXPECT_FALSE(w.dm.Link().connected());
    EXPECT_TRUE(w.view.menu.empty());
    EXPECT_EQ(w.PauseQueries(), 0u);

    w.ami.Restart();
    w.loop.advance(std::chrono::seconds(15));  // the reconnection timer's period
    ASSERT_TRUE(w.loop.wait_until([&] { return w.dm.Link().connected(); }));
    EXPECT_EQ(w.view.menu.size(), 2u);
    EXPECT_EQ(w.PauseQueries(), 1u);

    // A later loss and reconnection does not add the reasons again.
    w.ami.Drop();
    ASSERT_TRUE(w.loop.wait_until([&] { return !w.dm.Link().connected(); }));
    w.loop.advance(std::chrono::seconds(15));
    ASSERT_TRUE(w.loop.wait_until([&] { return w.dm.Link().connected(); }));
    EXPECT_EQ(w.view.menu.size(), 2u);
    EXPECT_EQ(w.PauseQueries(), 1u);
}

}  // namespace
}  // namespace daduzo::testing
