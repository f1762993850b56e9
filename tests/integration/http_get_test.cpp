#include "webservice/http_get.h"

#include <gtest/gtest.h>

#include <asio.hpp>

#include "support/fake_transport.h"
#include "support/manual_event_loop.h"
#include "support/recording_http_server.h"
#include "support/recording_views.h"
#include "webservice/web_queue.h"

namespace daduzo {
namespace {

using testing::FakeLink;
using testing::HttpReply;
using testing::RecordingHttpServer;

const std::string kScript = "/phpagi20/zerovEvivEderu/cxGetAtendInfo.php";

class HttpGetTest : public ::testing::Test {
  protected:
    HttpGetTest() { state.ModoLog = true; }

    // HttpGet as the program runs it: the transport behind the web queue, the
    // answer logged and applied when the loop runs.
    std::string Get(const WebRequest& request, HttpLimits limits = {}) {
        CurlWebTransport transport(limits);
        testing::InlineWebWorker worker;
        WebQueue web{{transport, worker, link, log, loop}};
        std::string text;
        web.Ask(request, [&](const WebAnswer& a) { text = a.text; });
        loop.run_posted();
        return text;
    }
    std::string Get(HttpLimits limits = {}) { return Get(Request(), limits); }
    WebRequest Request(std::vector<QueryParam> query = {{"ramal", "1001"}}) {
        return {server.Url(kScript), std::move(query)};
    }

    // The label lines of the log view; each GravaLog adds one, then a stamped one.
    // From `first_line` of the view on.
    std::vector<std::string> Entries(std::size_t first_line = 0) const {
        std::vector<std::string> out;
        const auto memo1 = log.Memo1();
        for (std::size_t i = first_line; i < memo1.size(); i += 2) {
            out.push_back(memo1[i]);
        }
        return out;
    }

    AgentState state;
    ManualClock clock;
    ActivityLog log{state, clock};
    FakeLink link;
    ManualEventLoop loop;
    RecordingHttpServer server;
};

TEST_F(HttpGetTest, SendsOneGetWithBothHeadersAndReturnsTheBody) {
    server.Answer(kScript, HttpReply::Ok("Bina!5511999\nBinaFila!vendas"));

    EXPECT_EQ(Get(), "Bina!5511999\nBinaFila!vendas");

    const std::string url = server.Url(kScript) + "?ramal=1001";
    EXPECT_EQ(Entries(), (std::vector<std::string>{"HttpGet => " + url,
                                                   "HttpGet <=  Bina!5511999\nBinaFila!vendas"}));
    ASSERT_EQ(server.RequestCount(), 1u);
    const auto r = server.Requests().at(0);
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.target, kScript + "?ramal=1001");
    EXPECT_EQ(r.Header("Content-Type"), "text/xml; charset=utf-8");
    EXPECT_EQ(r.Header("Content-Encoding"), "utf-8");
}

TEST_F(HttpGetTest, EmptyBodyIsLoggedAndReturnedEmpty) {
    server.Answer(kScript, HttpReply::Ok(""));
    EXPECT_EQ(Get(), "");
    EXPECT_EQ(Entries().at(1), "HttpGet <=  ");
}

// The service does not say its code page: well-formed UTF-8 is taken as it is,
// anything else is read through Windows-1252, whole.
TEST_F(HttpGetTest, BodyIsReadAsUtf8WhenWellFormedElseAsWindows1252) {
    const struct {
        const char* name;
        std::string body, text;
    } cases[] = {
        {"Windows-1252 e-acute byte", "Jos\xE9", "José"},
        {"UTF-8 e-acute", "Jos\xC3\xA9", "José"},
        {"UTF-8 byte-order mark dropped", "\xEF\xBB\xBFJos\xC3\xA9", "José"},
        {"euro and an undefined byte", "\x80\x81", "€\xC2\x81"},
        {"one bad byte makes the whole body Windows-1252", "Jos\xC3\xA9 e Jo\xE3o", "JosÃ© e João"},
        {"overlong UTF-8 is not UTF-8", "\xC0\xAF", "À¯"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.Answer(kScript, HttpReply::Ok(c.body));
        EXPECT_EQ(Get(), c.text);
    }
}

// Every way a request can fail ends the same: empty text and one error entry.
TEST_F(HttpGetTest, FailuresGiveEmptyTextAndOneErrorEntry) {
    const std::string big(64, 'x');
    HttpReply chunked = HttpReply::Ok(big);
    chunked.chunked = true;
    const HttpLimits quick{.connect = std::chrono::milliseconds(2000),
                           .total = std::chrono::milliseconds(300),
                           .max_body = 32};
    const struct {
        const char* name;
        HttpReply reply;
        std::string message_part;  // of curl's wording, or ours for the size cap
    } cases[] = {
        {"moved", HttpReply::Status(301, "<html>Moved</html>"), "301"},
        {"found elsewhere", HttpReply::Status(302, "<html>Found</html>"), "302"},
        {"not modified", HttpReply::Status(304), "304"},
        {"temporary redirect", HttpReply::Status(307, "<html>x</html>"), "307"},
        {"not found", HttpReply::Status(404, "no such script"), "404"},
        {"server error", HttpReply::Status(500, "boom"), "500"},
        {"never answers", HttpReply::Hang(), "imed out"},
        {"drips past the time limit", HttpReply::Drip("abcdefghij", std::chrono::milliseconds(100)),
         "imed out"},
        {"closes mid-body", HttpReply::CloseMidBody("0123456789", 4), "6 bytes remaining"},
        {"announced body over the cap", HttpReply::Ok(big), "file size exceeded"},
        {"chunked body over the cap", chunked, "Answer larger than 32 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto first_line = log.Memo1().size();
        server.Answer(kScript, c.reply);

        EXPECT_EQ(Get(quick), "");

        const auto entries = Entries(first_line);
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[1].rfind("HttpGet-Error: ", 0), 0u) << entries[1];
        EXPECT_NE(entries[1].find(c.message_part), std::string::npos) << entries[1];
    }
}

TEST_F(HttpGetTest, BodiesUpToTheCapAndSlowButTimelyOnesArrive) {
    const HttpLimits limits{.max_body = 8};
    HttpReply chunked = HttpReply::Ok("12345678");
    chunked.chunked = true;
    for (const auto& reply : {HttpReply::Ok("12345678"), chunked,
                              HttpReply::Drip("12345678", std::chrono::milliseconds(1))}) {
        server.Answer(kScript, reply);
        EXPECT_EQ(Get(limits), "12345678");
    }
}

TEST_F(HttpGetTest, RefusedConnectionGivesOneErrorEntry) {
    // Bound but not listening: connecting is refused, and no other test can take the port.
    asio::io_context io;
    asio::ip::tcp::acceptor closed(io);
    closed.open(asio::ip::tcp::v4());
    closed.bind({asio::ip::make_address("127.0.0.1"), 0});
    const auto port = std::to_string(closed.local_endpoint().port());

    EXPECT_EQ(Get({"http://127.0.0.1:" + port + "/x.php", {}}), "");

    const auto entries = Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], "HttpGet => http://127.0.0.1:" + port + "/x.php");
    // curl's words, with the milliseconds it took in the middle.
    EXPECT_EQ(entries[1].rfind("HttpGet-Error: Failed to connect to 127.0.0.1 port " + port, 0),
              0u);
    EXPECT_NE(entries[1].find("Couldn't connect to server"), std::string::npos) << entries[1];
}

TEST_F(HttpGetTest, ConnectLimitFiresWhenTheServerCannotAccept) {
    // A listener whose accept queue is full: the kernel drops further SYNs, so a
    // connect waits as it would for an unreachable host.
    asio::io_context io;
    asio::ip::tcp::acceptor full(io);
    full.open(asio::ip::tcp::v4());
    full.bind({asio::ip::make_address("127.0.0.1"), 0});
    full.listen(0);
    std::vector<asio::ip::tcp::socket> fillers;
    for (int i = 0; i < 4; ++i) {
        // Started at once and left pending: the loop never runs.
        fillers.emplace_back(io).async_connect(full.local_endpoint(), [](asio::error_code) {});
    }
    const auto port = std::to_string(full.local_endpoint().port());
    const HttpLimits limits{.connect = std::chrono::milliseconds(200),
                            .total = std::chrono::seconds(3)};

    EXPECT_EQ(Get({"http://127.0.0.1:" + port + "/x.php", {}}, limits), "");

    const auto entries = Entries();
    ASSERT_EQ(entries.size(), 2u);
    // curl words the same time-out two ways, depending on which of its checks
    // sees it first (the second on a loaded machine).
    const std::string& e = entries[1];
    const bool as_connect_failure =
        e.rfind("HttpGet-Error: Failed to connect to 127.0.0.1 port " + port, 0) == 0 &&
        e.find("Timeout was reached") != std::string::npos;
    const bool as_timeout = e.rfind("HttpGet-Error: Connection timeout after", 0) == 0 ||
                            e.rfind("HttpGet-Error: Connection timed out after", 0) == 0;
    EXPECT_TRUE(as_connect_failure || as_timeout) << e;
}

TEST_F(HttpGetTest, LinkDownSendsNothing) {
    link.up = false;
    server.Answer(kScript, HttpReply::Ok("never read"));

    EXPECT_EQ(Get(), "");

    EXPECT_EQ(Entries(),
              (std::vector<std::string>{"HttpGet => " + server.Url(kScript) + "?ramal=1001",
                                        "HttpGet => Não acessou o servidor AMI desconectado."}));
    EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(HttpGetTest, PasswordIsSentButNeverLogged) {
    server.Answer(kScript, HttpReply::Ok("S"));
    Get(Request({{"agente", "1001"}, {"senha", "s3gr&d0"}}));

    EXPECT_EQ(server.Requests().at(0).Param("senha"), "s3gr&d0");
    EXPECT_EQ(Entries().at(0), "HttpGet => " + server.Url(kScript) + "?agente=1001&senha=*****");
    for (const auto& line : log.Memo1()) EXPECT_EQ(line.find("s3gr"), std::string::npos) << line;
}

// The server reads back exactly the typed value, whatever it holds.
TEST_F(HttpGetTest, ValuesReachTheServerAsTyped) {
    const std::string values[] = {
        "1001&agente=1002",
        "a+b",
        "x=y",
        "50%26",
        "*21000#",
        "São Paulo",
        "local/1001@agentes-dial",
        "motivo: almoço!",
        "|-/?@",
        "%",
        "a b",
    };
    for (const auto& v : values) {
        SCOPED_TRACE(v);
        const auto before = server.RequestCount();
        Get(Request({{"agente", v}, {"filas", "1"}}));
        ASSERT_EQ(server.RequestCount(), before + 1);
        const auto r = server.Requests().back();
        EXPECT_EQ(r.Param("agente"), v);
        EXPECT_EQ(r.ParamCount("agente"), 1u);
        EXPECT_EQ(r.Param("filas"), "1");
    }
}

}  // namespace
}  // namespace daduzo
