// The web-service client against a real HTTP server on loopback that hangs,
// drips, fails, hangs up, floods or talks nonsense: every call comes back
// within the request time limit, the failure is logged, and the agent's
// picture is what the rules make of a failed request.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/activity_log.h"
#include "support/agente_harness.h"
#include "support/recording_http_server.h"
#include "support/recording_windows.h"
#include "ui/frm_princ.h"
#include "webservice/http_get.h"

namespace daduzo {
namespace {

using std::chrono::milliseconds;
using testing::AgenteHarness;
using testing::HttpReply;
using testing::RecordingHttpServer;

constexpr const char* kBase = "/ws/";
constexpr std::size_t kFiftyMegabytes = 50u << 20;

struct Fault {
    const char* name;
    HttpReply reply;
    const char* error;  // part of the logged failure message
    bool ended_by_time_limit = false;
};

// Every way the server fails a request. Only the hanging and dripping ones
// need the short time limit; the others get a long one, so that a slow server
// on a busy machine cannot turn them into time-outs.
std::vector<Fault> TransportFaults(const std::string& body) {
    HttpReply chunked = HttpReply::Ok(std::string(kFiftyMegabytes, '['));
    chunked.chunked = true;
    return {
        {"hangs", HttpReply::Hang(), "imed out", true},
        {"drips one byte a second", HttpReply::Drip(body, std::chrono::seconds(1)), "imed out",
         true},
        {"answers 500", HttpReply::Status(500, body), "500"},
        {"closes mid-body", HttpReply::CloseMidBody(body, body.size() / 2), "bytes remaining"},
        {"answers 50 MB with its length", HttpReply::Ok(std::string(kFiftyMegabytes, '[')),
         "Maximum file size exceeded"},
        {"answers 50 MB chunked", chunked, "Answer larger than 4194304 bytes"},
    };
}

// Sends each request through the transport with the time limit the fault needs.
class TwoLimitTransport : public WebTransport {
  public:
    TwoLimitTransport(WebTransport& quick, WebTransport& patient)
        : quick_(quick), patient_(patient) {}
    WebAnswer Fetch(const WebRequest& request) override {
        return (use_quick ? quick_ : patient_).Fetch(request);
    }
    bool use_quick = false;

  private:
    WebTransport& quick_;
    WebTransport& patient_;
};

class WebServiceFaultTest : public ::testing::Test {
  protected:
    WebServiceFaultTest() {
        h.state.ModoLog = true;
        h.state.UrlBase = server.Url(kBase);
        h.events.forward = &presenter;
    }
    static std::string Path(const std::string& script) { return std::string(kBase) + script; }

    // The labelled log lines written since `from` (a Memo1 index).
    std::vector<std::string> LogSince(std::size_t from) const {
        std::vector<std::string> out;
        const auto memo1 = h.log.Memo1();
        for (std::size_t i = from; i < memo1.size(); i += 2) {
            out.push_back(memo1[i]);
        }
        return out;
    }

    // Runs `call` against `fault` and checks that it came back with one
    // logged failure carrying the fault's message.
    void ExpectLoggedFailure(const std::string& script, const Fault& fault,
                             const std::function<void()>& call) {
        SCOPED_TRACE(fault.name);
        server.Answer(Path(script), fault.reply);
        const std::size_t from = h.log.Memo1().size();
        transport.use_quick = fault.ended_by_time_limit;
        call();
        h.Settle();
        transport.use_quick = false;
        const auto lines = LogSince(from);
        ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
        EXPECT_TRUE(lines[0].starts_with("HttpGet => http://127.0.0.1:"));
        EXPECT_TRUE(lines[1].starts_with("HttpGet-Error: ")) << lines[1];
        EXPECT_NE(lines[1].find(fault.error), std::string::npos) << lines[1];
    }

    RecordingHttpServer server;
    CurlWebTransport quick{HttpLimits{.connect = milliseconds(1000), .total = milliseconds(500)}};
    CurlWebTransport patient{HttpLimits{.total = std::chrono::seconds(60)}};
    TwoLimitTransport transport{quick, patient};
    AgenteHarness h{transport};
    // What the window shows comes from its presenter.
    testing::RecordingMainView view;
    testing::RecordingCallCenter center;
    TfrmPrinc presenter{{h.state, h.loop.clock(), h.log, view, h.boxes, center}};
};

// The window keeps what it showed, marked as old, and writes nothing else.
TEST_F(WebServiceFaultTest, AFailedStatusRefreshKeepsTheLastPicture) {
    const std::string good =
        "login!Logado\r\nmembername!Ana!Agent/1001\r\npausa!S!Almoco!42\r\n"
        "tipo_atendimento!1\r\nbina!11987654321!Vendas\r\nbinadac!7\r\nbinatime!15\r\n";
    h.state.Web = "http://crm.example/?tel=%bina%";
    server.Answer(Path("cxGetAtendInfo.php"), HttpReply::Ok(good));
    h.status.GetAtendInfo(h.state.Ramal);
    h.Settle();
    ASSERT_EQ(view.Get("LNumero"), "11987654321");
    auto picture = view.values;
    picture["StatusStale"] = "on";
    const AgentState before = h.state;
    const std::size_t writes = view.writes.size();

    for (const Fault& fault : TransportFaults(good)) {
        ExpectLoggedFailure("cxGetAtendInfo.php", fault,
                            [&] { h.status.GetAtendInfo(h.state.Ramal); });
        EXPECT_EQ(view.values, picture);
        EXPECT_EQ(h.state.Bina, before.Bina);
        EXPECT_EQ(h.state.PausaTempo, before.PausaTempo);
        EXPECT_EQ(h.state.UltimoNumero, before.UltimoNumero);
    }
    EXPECT_EQ(view.writes.size(), writes + 1) << "marked old once, nothing redrawn";
    // The same call is not popped twice.
    EXPECT_EQ(h.opener.opened.size(), 1u);
}

TEST_F(WebServiceFaultTest, FailedOrInvalidListAnswersLeaveTheListsAsTheyWere) {
    std::vector<PausaMenuItem> menu;
    bool ok = false;
    const RequestDone note = [&](const RequestOutcome& o) { ok = o.ok(); };
    struct Query {
        const char* script;
        std::string good;
        std::function<void()> call;
    } queries[] = {
        {"cxListaFilaAgente.php", R"([{"fila":"vendas"},{"fila":"suporte"}])",
         [&] { h.queries.ListaFilaAgente("1001", note); }},
        {"cxListaAtendRamal.php", R"([{"h":"10:00","n":"119","a":"x","f":"Vendas","d":"7"}])",
         [&] { h.queries.ListaAtendRamal("2001", note); }},
        {"cxListaPausa.php", R"([{"id":"1","d":"Almoco"},{"id":"2","d":"Cafe"}])",
         [&] {
             h.queries.ListaPausa(
                 [&](const RequestOutcome& o, const std::vector<PausaMenuItem>& m) {
                     ok = o.ok();
                     menu.insert(menu.end(), m.begin(), m.end());
                 });
         }},
    };
    const char* invalid[] = {"[{\"fila\":\"vendas\"", "<html>500</html>", "{\"fila\":\"vendas\"}",
                             "[{\"a\":1}]garbage"};
    for (const Query& q : queries) {
        SCOPED_TRACE(q.script);
        server.Answer(Path(q.script), HttpReply::Ok(q.good));
        q.call();
        h.Settle();
        ASSERT_TRUE(ok);
        const AgentState before = h.state;
        const auto menu_before = menu;
        auto same_lists = [&] {
            EXPECT_FALSE(ok);
            EXPECT_EQ(h.state.FilasAgente, before.FilasAgente);
            EXPECT_EQ(h.state.Ligacoes, before.Ligacoes);
            EXPECT_EQ(h.state.Pausas, before.Pausas);
            EXPECT_EQ(menu, menu_before);
        };
        for (const Fault& fault : TransportFaults(q.good)) {
            ok = true;
            ExpectLoggedFailure(q.script, fault, q.call);
            same_lists();
        }
        for (const char* answer : invalid) {
            SCOPED_TRACE(answer);
            ok = true;
            server.Answer(Path(q.script), HttpReply::Ok(answer));
            const std::size_t from = h.log.Memo1().size();
            q.call();
            h.Settle();
            EXPECT_EQ(LogSince(from).back(), std::string("HttpGet <=  ") + answer);
            same_lists();
        }
    }
}

TEST_F(WebServiceFaultTest, FailedPlainTextQueriesBlankWhatTheyShow) {
    server.Answer(Path("cxGetPendencia.php"), HttpReply::Ok("vendas(3)"));
    server.Answer(Path("cxGetAgente.php"), HttpReply::Ok("Ana"));
    h.status.GetPendencia();
    h.queries.GetAgente("1001", {});
    h.Settle();
    ASSERT_EQ(view.Get("LFila"), "Filas: vendas(3)");
    ASSERT_EQ(h.state.NomeAgente, "Ana");

    for (const Fault& fault : TransportFaults("vendas(3)")) {
        view.values["LFila"] = "Filas: vendas(3)";
        ExpectLoggedFailure("cxGetPendencia.php", fault, [&] { h.status.GetPendencia(); });
        EXPECT_TRUE(view.Written("LFila"));
        EXPECT_EQ(view.Get("LFila"), "");

        h.state.NomeAgente = "Ana";
        ExpectLoggedFailure("cxGetAgente.php", fault, [&] { h.queries.GetAgente("1001", {}); });
        EXPECT_EQ(h.state.NomeAgente, "");
    }
}

}  // namespace
}  // namespace daduzo
