// The AMI socket against a real server on loopback.
#include "ami/telnet_ami.h"

#include <gtest/gtest.h>

#include <asio.hpp>
#include <mutex>

#include "support/loopback_ami_server.h"
#include "support/manual_event_loop.h"

namespace daduzo {
namespace {

using std::chrono::milliseconds;
using testing::LoopbackAmiServer;

// A link whose received bytes and news are gathered for the test, as the I/O
// thread tells them.
class TelnetAMITest : public ::testing::Test {
  protected:
    // The link points at the loopback server before any test connects; single tests change the
    // host and port afterwards.
    TelnetAMITest() {
        link.SetHost("127.0.0.1");
        link.SetPort(server.port());
    }

    // The mutex guards `bytes` and `events` because the handlers run on the link's I/O thread
    // while the test thread reads them.
    std::string Bytes() {
        std::lock_guard lock(mutex);
        return bytes;
    }
    std::vector<std::string> Events() {
        std::lock_guard lock(mutex);
        return events;
    }
    void Note(std::string event) {
        std::lock_guard lock(mutex);
        events.push_back(std::move(event));
    }
    void Forget() {
        std::lock_guard lock(mutex);
        events.clear();
        bytes.clear();
    }
    bool WaitFor(const std::function<bool()>& pred) { return loop.wait_until(pred); }
    bool WaitForEvent(const std::string& event) {
        return WaitFor([&] {
            const auto e = Events();
            return std::find(e.begin(), e.end(), event) != e.end();
        });
    }

    TelnetAMI::Handlers Recording() {
        TelnetAMI::Handlers h;
        h.connected = [this](std::uint64_t) {
            Note("connected");
            if (on_connected) on_connected();
        };
        h.connect_failed = [this](std::uint64_t, const std::string& r) { Note("failed:" + r); };
        h.received = [this](std::uint64_t, std::string block) {
            std::lock_guard lock(mutex);
            // "first block" is pushed only while `bytes` is empty, so it appears once after each
            // Forget, and its place beside "connected" shows which news came first.
            if (bytes.empty()) events.push_back("first block");
            bytes += block;
        };
        h.lost = [this](std::uint64_t, const std::string& r) { Note("lost:" + r); };
        return h;
    }

    ManualEventLoop loop;  // only its real-time waiting is used here
    // The server starts silent; the tests that need a greeting or a deaf peer switch its mode.
    LoopbackAmiServer server{LoopbackAmiServer::Mode::kSilent};
    std::mutex mutex;
    std::string bytes;
    std::vector<std::string> events;
    std::function<void()> on_connected;
    // The link is declared last, so it is built after everything its handlers touch and destroyed
    // before them.
    TelnetAMI link{Recording()};
};

TEST_F(TelnetAMITest, ConnectReturnsAtOnceAndTellsConnectedBeforeAnyBlock) {
    server.SetMode(LoopbackAmiServer::Mode::kAmi);  // greets as soon as it accepts
    on_connected = [&] {
        // Give the greeting every chance to overtake the news.
        WaitFor([&] { return server.Accepted() == 1; });
        link.WriteLine("Action: Login");
    };
    link.Connect();
    // Connect does not wait for the TCP handshake, so the link may still be connecting here.
    EXPECT_TRUE(link.connecting() || link.connected());
    ASSERT_TRUE(WaitFor([&] { return Bytes().starts_with("Asterisk Call Manager/5.0.1\r\n"); }));
    EXPECT_EQ(Events(), (std::vector<std::string>{"connected", "first block"}));
    EXPECT_TRUE(WaitFor([&] { return server.Received(0) == "Action: Login\r\n"; }));
}

TEST_F(TelnetAMITest, DeliversEveryByteInOrderUntouched) {
    link.Connect();
    ASSERT_TRUE(WaitFor([&] { return server.OpenConnections() == 1 && link.connected(); }));

    std::string all_bytes;
    // All 256 byte values, including NUL and bytes above 0x7F, must pass through unchanged.
    for (int b = 0; b < 256; ++b) all_bytes += static_cast<char>(b);
    std::string big;
    // This builds about 1 MiB (1 << 20 = 1048576 bytes) with no line ends, so it arrives over many
    // reads.
    for (int i = 0; big.size() < (1 << 20); ++i) big += "Event: Newstate|" + std::to_string(i);
    const std::vector<std::string> chunks = {
        all_bytes, "Event: Hangup\r", "\nChannel: SIP/1001-é\r\n\r", "\n", big, "\xE9\xFF\x80"};
    std::string expected;
    for (const auto& c : chunks) {
        server.Send(c);
        expected += c;
    }
    // The wait is on size first, because comparing at once could catch a partial delivery.
    ASSERT_TRUE(WaitFor([&] { return Bytes().size() >= expected.size(); }));
    EXPECT_TRUE(Bytes() == expected);  // not EXPECT_EQ: a megabyte diff helps nobody
    EXPECT_TRUE(link.connected());
}

// The loss is told at the moment it happens, not at the next look.
TEST_F(TelnetAMITest, PeerCloseOrResetIsToldAtOnce) {
    // Each pass runs the same steps, first with an orderly close and then with a reset.
    for (bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "orderly close");
        // Forget clears the earlier pass's news, so the loss is expected at index 1, right after
        // "connected".
        Forget();
        link.Connect();
        ASSERT_TRUE(WaitForEvent("connected"));
        ASSERT_TRUE(WaitFor([&] { return server.OpenConnections() == 1; }));
        server.Drop(reset);
        ASSERT_TRUE(WaitFor([&] { return !link.connected(); }));
        ASSERT_TRUE(WaitFor([&] { return Events().size() == 2; }));
        EXPECT_EQ(Events()[1],
                  reset ? "lost:Connection reset by peer" : "lost:Connection closed by the server");

        // A new connect after the loss works as the first did.
        link.Connect();
        ASSERT_TRUE(WaitFor([&] { return server.OpenConnections() == 1 && link.connected(); }));
        server.Send("Ping: Pong\r\n\r\n");
        EXPECT_TRUE(WaitFor([&] { return Bytes().ends_with("Ping: Pong\r\n\r\n"); }));
        // Close ends the pass, so the next Connect starts with no connection.
        link.Close();
    }
}

// A listener whose accept queue is full: the kernel drops new SYNs, so a
// connect neither succeeds nor is refused.
struct UnansweringListener {
    UnansweringListener() {
        acceptor.open(asio::ip::tcp::v4());
        acceptor.bind({asio::ip::make_address_v4("127.0.0.1"), 0});
        acceptor.listen(0);
        // The filler connection takes the single backlog slot, which leaves the link's connect
        // attempt unanswered.
        filler.connect(acceptor.local_endpoint());
    }
    std::uint16_t port() const { return acceptor.local_endpoint().port(); }
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor{io};
    asio::ip::tcp::socket filler{io};
};

TEST_F(TelnetAMITest, ConnectFailuresCarryTheLibraryMessage) {
    LoopbackAmiServer stopped;
    // Stopping the server leaves a loopback port with no listener, so a connect to it is refused.
    stopped.Stop();
    UnansweringListener unanswering;
    struct Case {
        const char* name;
        std::string host;
        std::uint16_t port;
        std::string message;  // empty: any message
    } cases[] = {
        {"refused", "127.0.0.1", stopped.port(), "Connection refused"},
        {"no answer", "127.0.0.1", unanswering.port(), "Connection timed out"},
        {"empty host", "", server.port(), "Host not found (authoritative)"},
        {"unknown name", "no-such-host.invalid", server.port(), ""},
    };
    // 300 ms keeps the no-answer case short; it ends in "Connection timed out".
    link.SetConnectTimeout(milliseconds(300));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Forget();
        link.SetHost(c.host);
        link.SetPort(c.port);
        link.Connect();
        ASSERT_TRUE(WaitFor([&] { return !Events().empty(); }));
        const std::string event = Events()[0];
        ASSERT_TRUE(event.starts_with("failed:")) << event;
        if (!c.message.empty()) {
            EXPECT_EQ(event, "failed:" + c.message);
        }
        EXPECT_FALSE(link.connected());
        // After a failure the link is neither connected nor connecting, so the next case's Connect
        // starts fresh.
        EXPECT_FALSE(link.connecting());
    }
}

TEST_F(TelnetAMITest, ResolvesAHostName) {
    link.SetHost("localhost");
    link.Connect();
    ASSERT_TRUE(WaitForEvent("connected"));
    link.WriteLine("Action: ping");
    EXPECT_TRUE(WaitFor([&] { return server.Received(0) == "Action: ping\r\n"; }));
}

TEST_F(TelnetAMITest, WriteLineSendsOneAsciiLine) {
    link.WriteLine("Action: ping");  // never connected: dropped
    link.Connect();
    ASSERT_TRUE(WaitForEvent("connected"));
    link.WriteLine("Secret: senhaé€");
    link.WriteLine("");
    EXPECT_TRUE(WaitFor([&] { return server.Received(0) == "Secret: senha??\r\n\r\n"; }))
        << server.Received(0);
}

// The caller never waits: the stalled write ends the link after the time-out.
TEST_F(TelnetAMITest, WriteToAPeerThatStoppedReadingLosesTheLinkInsteadOfBlocking) {
    // The deaf server stops reading, so the socket buffers fill and the writes stall.
    server.SetMode(LoopbackAmiServer::Mode::kDeaf);
    link.SetConnectTimeout(milliseconds(200));
    link.Connect();
    ASSERT_TRUE(WaitForEvent("connected"));
    const std::string line(1 << 20, 'x');
    // 32 lines of 1 MiB each are queued; WriteLine returns without waiting for the peer.
    for (int i = 0; i < 32; ++i) link.WriteLine(line);  // returns at once, whatever the peer does
    // The 200 ms set above also bounds the stalled write, which shows up as a loss rather than a
    // block.
    EXPECT_TRUE(WaitForEvent("lost:Connection timed out"));
    EXPECT_FALSE(link.connected());
}

TEST_F(TelnetAMITest, CloseIsSafeAtAnyTimeAndSilencesTheConnection) {
    link.Close();  // never connected
    link.Connect();
    ASSERT_TRUE(WaitFor([&] { return server.OpenConnections() == 1 && link.connected(); }));
    link.Close();  // the reader is waiting for data
    EXPECT_FALSE(link.connected());
    EXPECT_TRUE(WaitFor([&] { return server.OpenConnections() == 0; }));
    link.Close();
    EXPECT_EQ(Events(), std::vector<std::string>{"connected"});  // no loss told after Close

    // Destroyed while connected and reading.
    auto other = std::make_unique<TelnetAMI>(TelnetAMI::Handlers{});
    other->SetHost("127.0.0.1");
    other->SetPort(server.port());
    other->Connect();
    ASSERT_TRUE(WaitFor([&] { return server.OpenConnections() == 1; }));
    server.Send("Event: FullyBooted\r\n\r\n");
    // Destroying the link while its reader has pending data must still close the socket, which the
    // server's count dropping to zero confirms.
    other.reset();
    EXPECT_TRUE(WaitFor([&] { return server.OpenConnections() == 0; }));
}

}  // namespace
}  // namespace daduzo
