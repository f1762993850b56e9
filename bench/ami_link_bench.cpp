// The AMI socket on loopback: how fast received text reaches the block
// handler, and what a connect with login and a single line cost.
#include <benchmark/benchmark.h>

#include <asio.hpp>
#include <atomic>
#include <thread>

#include "ami/telnet_ami.h"

namespace {

using asio::ip::tcp;

// Accepts connections; reads and drops what it gets, and answers each read
// with `reply` (empty: no answer).
class BenchServer {
  public:
    // Binding to port 0 lets the system pick a free loopback port, which port() then reports. The
    // first accept is queued before the thread starts run().
    explicit BenchServer(std::string reply) : reply_(std::move(reply)) {
        acceptor_.open(tcp::v4());
        acceptor_.bind({asio::ip::make_address_v4("127.0.0.1"), 0});
        acceptor_.listen();
        Accept();
        thread_ = std::thread([this] { io_.run(); });
    }
    // The close is posted so that the acceptor is touched only on the I/O thread. stop() then
    // makes run() return even while reads are still pending, so join() does not hang.
    ~BenchServer() {
        asio::post(io_, [this] { acceptor_.close(); });
        work_.reset();
        io_.stop();
        thread_.join();
    }
    std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

  private:
    // Each pending read's handler holds a shared_ptr to the Connection, keeping it alive. It is
    // released when a read fails.
    struct Connection {
        explicit Connection(tcp::socket s) : socket(std::move(s)) {}
        tcp::socket socket;
        std::array<char, 4096> buffer{};
    };

    // Re-arms after every accepted socket; an error, such as the acceptor being closed, ends the
    // chain.
    void Accept() {
        acceptor_.async_accept([this](asio::error_code ec, tcp::socket s) {
            if (ec) return;
            Read(std::make_shared<Connection>(std::move(s)));
            Accept();
        });
    }
    // The reply is written synchronously inside the read handler, on the I/O thread, before the
    // next read is queued, so one read produces exactly one whole reply.
    void Read(std::shared_ptr<Connection> c) {
        c->socket.async_read_some(asio::buffer(c->buffer),
                                  [this, c](asio::error_code ec, std::size_t) {
                                      if (ec) return;
                                      if (!reply_.empty()) {
                                          asio::error_code ignored;
                                          asio::write(c->socket, asio::buffer(reply_), ignored);
                                      }
                                      Read(c);
                                  });
    }

    std::string reply_;
    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> work_{io_.get_executor()};
    tcp::acceptor acceptor_{io_};
    std::thread thread_;
};

// Repeats one complete 86-byte event until the total reaches at least `bytes`. For 4096 this gives
// 48 events, or 4128 bytes.
std::string EventBurst(std::size_t bytes) {
    const std::string event =
        "Event: DeviceStateChange\r\nPrivilege: call,all\r\nDevice: Queue:suporte\r\n"
        "State: INUSE\r\n\r\n";
    std::string out;
    while (out.size() < bytes) out += event;
    return out;
}

// The wait for `connected` comes before the timed loop, so connecting is not measured. Each
// iteration sends one line and spins until the whole burst has reached the received handler.
void BM_ReceiveBurst(benchmark::State& state) {
    const std::string burst = EventBurst(static_cast<std::size_t>(state.range(0)));
    BenchServer server(burst);
    std::atomic<std::size_t> received{0};
    std::atomic<bool> up{false};
    daduzo::TelnetAMI::Handlers handlers;
    handlers.connected = [&](std::uint64_t) { up = true; };
    handlers.received = [&](std::uint64_t, std::string block) { received += block.size(); };
    daduzo::TelnetAMI link(std::move(handlers));
    link.SetHost("127.0.0.1");
    link.SetPort(server.port());
    link.Connect();
    while (!up) std::this_thread::yield();
    for (auto _ : state) {
        received = 0;
        link.WriteLine("Action: ping");  // each line asks for one burst
        while (received < burst.size()) std::this_thread::yield();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * burst.size()));
}
// Real time is used because the work happens on the server and link threads, while this thread
// only yields.
BENCHMARK(BM_ReceiveBurst)->Arg(4 << 10)->Arg(1 << 20)->UseRealTime();

// The connected handler sends the login lines itself, ending the action with an empty line. `self`
// is set before Connect, so the handler never sees null.
void BM_ConnectLoginClose(benchmark::State& state) {
    BenchServer server("");
    std::atomic<int> connects{0};
    daduzo::TelnetAMI* self = nullptr;
    daduzo::TelnetAMI::Handlers handlers;
    handlers.connected = [&](std::uint64_t) {
        self->WriteLine("Action: Login");
        self->WriteLine("UserName: daduzo");
        self->WriteLine("Secret: s3cr3t");
        self->WriteLine("");
        ++connects;
    };
    daduzo::TelnetAMI link(std::move(handlers));
    self = &link;
    link.SetHost("127.0.0.1");
    link.SetPort(server.port());
    for (auto _ : state) {
        // Counting from the value before Connect makes each iteration wait for its own connect's
        // handler, then Close leaves the link ready to connect again.
        const int before = connects;
        link.Connect();
        while (connects == before) std::this_thread::yield();
        link.Close();
    }
}
BENCHMARK(BM_ConnectLoginClose)->UseRealTime();

void BM_WriteLine(benchmark::State& state) {
    BenchServer server("");
    std::atomic<bool> up{false};
    daduzo::TelnetAMI::Handlers handlers;
    handlers.connected = [&](std::uint64_t) { up = true; };
    daduzo::TelnetAMI link(std::move(handlers));
    link.SetHost("127.0.0.1");
    link.SetPort(server.port());
    link.Connect();
    while (!up) std::this_thread::yield();
    // Queuing the line: the caller's whole cost now that writes are the I/O thread's.
    for (auto _ : state) link.WriteLine("Action: ping");
}
// Uses CPU time, since only the caller's thread does the work being measured.
BENCHMARK(BM_WriteLine);

}  // namespace

BENCHMARK_MAIN();
