// The AMI socket against a real server on loopback.
#include "ami/telnet_ami.h"

#include <gtest/gtest.h>

#include <asio.hpp>
#include <mutex>

#include "core/manual_event_loop.h"
#include "support/loopback_ami_server.h"

namespace daduzo {
namespace {

using std::chrono::milliseconds;
using testing::LoopbackAmiServer;

// A link whose received bytes and notable moments are gathered for the test.
class TelnetAMITest : public ::testing::Test {
  protected:
    TelnetAMITest() {
        link.SetHost("127.0.0.1");
        link.SetPort(server.port());
    }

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
    bool WaitFor(const std::function<bool()>& pred) { return loop.wait_until(pred); }

    ManualEventLoop loop;  // only its real-time waiting is used here
    LoopbackAmiServer server{LoopbackAmiServer::Mode::kSilent};
    std::mutex mutex;
    std::string bytes;
    std::vector<std::string> events;
    TelnetAMI link{[this](std::string block) {
        std::lock_guard lock(mutex);
        if (bytes.empty()) events.push_back("first block");
        bytes += block;
    }};
};

TEST_F(TelnetAMITest, ConnectedHandlerRunsInsideConnectBeforeAnyBlock) {
    server.SetMode(LoopbackAmiServer::Mode::kAmi);  // greets as soon as it accepts
    link.SetOnConnected([&] {
        Note(link.connected() ? "connected" : "connected handler while down");
        // Give the greeting every chance to overtake the handler.
        WaitFor([&] { return server.Accepted() == 1; });
        link.WriteLine("Action: Login");
        Note("handler done");
    });
    link.Connect();
    ASSERT_TRUE(WaitFor([&] { return Bytes() == "Asterisk Call Manager/5.0.1\r\n"; }));
    EXPECT_EQ(Events(), (std::vector<std::string>{"connected", "handler done", "first block"}));
    EXPECT_TRUE(WaitFor([&] { return server.Received(0) == "Action: Login\r\n"; }));
}

TEST_F(TelnetAMITest, DeliversEveryByteInOrderUntouched) {
    link.Connect();
    ASSERT_TRUE(WaitFor([&] { return server.OpenConnections() == 1; }));

    std::string all_bytes;
    for (int b = 0; b < 256; ++b) all_bytes += static_cast<char>(b);
    std::string big;
    for (int i = 0; big.size() < (1 << 20); ++i) big += "Event: Newstate|" + std::to_string(i);
    const std::vector<std::string> chunks = {
        all_bytes, "Event: Hangup\r", "\nChannel: SIP/1001-é\r\n\r", "\n", big, "\xE9\xFF\x80"};
    std::string expected;
    for (const auto& c : chunks) {
        server.Send(c);
        expected += c;
    }
    ASSERT_TRUE(WaitFor([&] { return Bytes().size() >= expected.size(); }));
    EXPECT_TRUE(Bytes() == expected);  // not EXPECT_EQ: a megabyte diff helps nobody
    EXPECT_TRUE(link.connected());
}

TEST_F(TelnetAMITest, PeerCloseOrResetOnlyTurnsConnectedFalse) {
    for (bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "orderly close");
        {
            std::lock_guard lock(mutex);
            bytes.clear();
        }
        int connects = 0;
        link.SetOnConnected([&] { ++connects; });
        link.Connect();
        ASSERT_TRUE(WaitFor([&] { return server.OpenConnections() == 1; }));
        server.Drop(reset);
        ASSERT_TRUE(WaitFor([&] { return !link.connected(); }));
        EXPECT_THROW(link.WriteLine("Action: ping"), AmiError);

        // A new connect after the loss replaces the old reader.
        server.Send("ignored: nobody is connected");
        link.Connect();
        ASSERT_TRUE(WaitFor([&] { return server.OpenConnections() == 1; }));
        server.Send("Ping: Pong\r\n\r\n");
        EXPECT_TRUE(WaitFor([&] { return Bytes().ends_with("Ping: Pong\r\n\r\n"); }));
        EXPECT_EQ(connects, 2);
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
        filler.connect(acceptor.local_endpoint());
    }
    std::uint16_t port() const { return acceptor.local_endpoint().port(); }
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor{io};
    asio::ip::tcp::socket filler{io};
};

TEST_F(TelnetAMITest, ConnectFailuresCarryTheLibraryMessage) {
    LoopbackAmiServer stopped;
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
    bool handler_ran = false;
    link.SetOnConnected([&] { handler_ran = true; });
    link.SetConnectTimeout(milliseconds(300));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        link.SetHost(c.host);
        link.SetPort(c.port);
        try {
            link.Connect();
            ADD_FAILURE() << "connected";
        } catch (const AmiError& e) {
            if (!c.message.empty()) {
                EXPECT_EQ(std::string(e.what()), c.message);
            }
        }
        EXPECT_FALSE(link.connected());
    }
    EXPECT_FALSE(handler_ran);
}

TEST_F(TelnetAMITest, ResolvesAHostName) {
    link.SetHost("localhost");
    link.Connect();
    EXPECT_TRUE(link.connected());
    link.WriteLine("Action: ping");
    EXPECT_TRUE(WaitFor([&] { return server.Received(0) == "Action: ping\r\n"; }));
}

TEST_F(TelnetAMITest, WriteLineSendsOneAsciiLine) {
    EXPECT_THROW(link.WriteLine("Action: ping"), AmiError);  // never connected
    link.Connect();
    link.WriteLine("Secret: senhaé€");
    link.WriteLine("");
    EXPECT_TRUE(WaitFor([&] { return server.Received(0) == "Secret: senha??\r\n\r\n"; }))
        << server.Received(0);
}

TEST_F(TelnetAMITest, WriteToAPeerThatStoppedReadingFailsInsteadOfBlocking) {
    server.SetMode(LoopbackAmiServer::Mode::kDeaf);
    link.SetConnectTimeout(milliseconds(200));
    link.Connect();
    const std::string line(1 << 20, 'x');
    std::string message;
    for (int i = 0; i < 512 && message.empty(); ++i) {
        try {
            link.WriteLine(line);
        } catch (const AmiError& e) {
            message = e.what();
        }
    }
    EXPECT_EQ(message, "Connection timed out");
}

TEST_F(TelnetAMITest, CloseIsSafeAtAnyTime) {
    link.Close();  // never connected
    link.Connect();
    ASSERT_TRUE(WaitFor([&] { return server.OpenConnections() == 1; }));
    link.Close();  // the reader is waiting for data
    EXPECT_FALSE(link.connected());
    EXPECT_TRUE(WaitFor([&] { return server.OpenConnections() == 0; }));
    link.Close();

    // Destroyed while connected and reading.
    auto other = std::make_unique<TelnetAMI>([](std::string) {});
    other->SetHost("127.0.0.1");
    other->SetPort(server.port());
    other->Connect();
    ASSERT_TRUE(WaitFor([&] { return server.OpenConnections() == 1; }));
    server.Send("Event: FullyBooted\r\n\r\n");
    other.reset();
    EXPECT_TRUE(WaitFor([&] { return server.OpenConnections() == 0; }));
}

}  // namespace
}  // namespace daduzo
