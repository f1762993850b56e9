#include "ami/telnet_ami.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <array>
#include <asio.hpp>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "core/text.h"

namespace daduzo {

using asio::ip::tcp;
using Deadline = std::chrono::steady_clock::time_point;

namespace {

// A failure of the connect, carrying the text the log shows.
class AmiError : public Error {
  public:
    using Error::Error;
};

std::chrono::milliseconds Remaining(Deadline deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? left : std::chrono::milliseconds(0);
}

AmiError ErrorFrom(asio::error_code ec) {
    return AmiError(ec.message());
}

// getaddrinfo cannot be cancelled, so a name is looked up on a thread of its
// own that may outlive the wait: a slow lookup must not hold the caller past
// the connect time-out. The shared result keeps the late thread harmless.
tcp::resolver::results_type Resolve(const std::string& host, std::uint16_t port,
                                    Deadline deadline) {
    // Left to itself the resolver would take an empty name for the local host.
    if (host.empty()) throw ErrorFrom(asio::error::host_not_found);

    asio::error_code ec;
    const auto address = asio::ip::make_address(host, ec);
    if (!ec) return tcp::resolver::results_type::create(tcp::endpoint(address, port), host, "");

    struct Lookup {
        std::mutex mutex;
        std::condition_variable done_cv;
        bool done = false;
        asio::error_code ec;
        tcp::resolver::results_type results;
    };
    auto lookup = std::make_shared<Lookup>();
    std::thread([lookup, host, port] {
        asio::io_context io;
        tcp::resolver resolver(io);
        asio::error_code err;
        auto results =
            resolver.resolve(host, std::to_string(port), tcp::resolver::numeric_service, err);
        std::lock_guard lock(lookup->mutex);
        lookup->ec = err;
        lookup->results = std::move(results);
        lookup->done = true;
        lookup->done_cv.notify_all();
    }).detach();

    std::unique_lock lock(lookup->mutex);
    if (!lookup->done_cv.wait_for(lock, Remaining(deadline), [&] { return lookup->done; })) {
        throw ErrorFrom(asio::error::timed_out);
    }
    if (lookup->ec) throw ErrorFrom(lookup->ec);
    return lookup->results;
}

}  // namespace

namespace {

// A dead peer is found between pings too: probes after 10 s of silence, every
// 5 s, three of them.
void SetKeepAlive(tcp::socket& socket) {
    asio::error_code ignored;
    socket.set_option(asio::socket_base::keep_alive(true), ignored);
    const int fd = socket.native_handle();
    const int idle = 10, interval = 5, count = 3;
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
}

}  // namespace

// The I/O thread and its io_context; it runs until the link is destroyed.
struct TelnetAMI::Io {
    asio::io_context context;
    asio::executor_work_guard<asio::io_context::executor_type> work{context.get_executor()};
    std::thread thread;
};

// One connection attempt and, once made, the connection. Touched only on the
// I/O thread.
struct TelnetAMI::Connection {
    Connection(asio::io_context& io, std::uint64_t s) : session(s), socket(io), timer(io) {}
    std::uint64_t session;
    tcp::socket socket;
    asio::steady_timer timer;  // the connect's, then each write's deadline
    std::array<char, 16 * 1024> buffer{};
    std::deque<std::string> writes;
    bool writing = false;
    bool ended = false;
};

TelnetAMI::TelnetAMI(Handlers handlers)
    : handlers_(std::move(handlers)), io_(std::make_unique<Io>()) {
    io_->thread = std::thread([io = io_.get()] { io->context.run(); });
}

TelnetAMI::~TelnetAMI() {
    // Closing ends every operation (aborted), so run() returns once their
    // handlers have run: no connection, whose socket and timer belong to the
    // io_context, outlives it inside a pending handler.
    Close();
    io_->work.reset();
    io_->thread.join();
}

bool TelnetAMI::Current(const Connection& c) const {
    return !c.ended && c.session == session_.load();
}

void TelnetAMI::Connect() {
    const std::uint64_t session = ++session_;
    connected_ = false;
    connecting_ = true;
    asio::post(io_->context, [this, session, host = host_, port = port_, t = connect_timeout_] {
        DoConnect(session, host, port, t);
    });
}

void TelnetAMI::DoConnect(std::uint64_t session, std::string host, std::uint16_t port,
                          std::chrono::milliseconds timeout) {
    EndAll();
    if (session != session_.load()) return;
    const Deadline deadline = std::chrono::steady_clock::now() + timeout;
    auto c = std::make_shared<Connection>(io_->context, session);
    attempt_ = c;
    auto fail = [this, session](const std::string& reason) {
        if (session != session_.load()) return;
        connecting_ = false;
        if (handlers_.connect_failed) handlers_.connect_failed(session, reason);
    };
    tcp::resolver::results_type endpoints;
    try {
        // Blocks this thread only, and for no longer than the time-out.
        endpoints = Resolve(host, port, deadline);
    } catch (const AmiError& e) {
        fail(e.what());
        return;
    }
    c->timer.expires_at(deadline);
    c->timer.async_wait([c](const asio::error_code& ec) {
        if (!ec) c->socket.close();  // the connect then ends with operation_aborted
    });
    asio::async_connect(
        c->socket, endpoints, [this, c, fail](const asio::error_code& ec, const tcp::endpoint&) {
            const bool timed_out = c->timer.expiry() <= asio::steady_timer::clock_type::now();
            c->timer.cancel();
            if (attempt_ == c) attempt_.reset();
            if (c->session != session_.load()) {
                asio::error_code ignored;
                c->socket.close(ignored);
                return;
            }
            if (ec) {
                fail(timed_out ? ErrorFrom(asio::error::timed_out).what() : ec.message());
                return;
            }
            OnConnected(c);
        });
}

void TelnetAMI::OnConnected(const std::shared_ptr<Connection>& c) {
    asio::error_code ignored;
    c->socket.set_option(tcp::no_delay(true), ignored);
    SetKeepAlive(c->socket);
    current_ = c;
    connected_ = true;
    connecting_ = false;
    // Told before any block is read: the owner logs in first.
    if (handlers_.connected) handlers_.connected(c->session);
    ReadNext(c);
}

void TelnetAMI::ReadNext(const std::shared_ptr<Connection>& c) {
    c->socket.async_read_some(
        asio::buffer(c->buffer), [this, c](asio::error_code ec, std::size_t n) {
            if (!Current(*c)) return;
            if (ec) {
                Lose(c, ec == asio::error::eof ? "Connection closed by the server" : ec.message());
                return;
            }
            last_received_ = clock_->now().time_since_epoch().count();
            if (handlers_.received)
                handlers_.received(c->session, std::string(c->buffer.data(), n));
            ReadNext(c);
        });
}

void TelnetAMI::WriteLine(std::string_view line) {
    std::string bytes = text::ToAscii(line);
    bytes += "\r\n";
    WriteBytes(std::move(bytes));
}

void TelnetAMI::WriteBytes(std::string bytes) {
    const std::uint64_t session = session_.load();
    asio::post(io_->context, [this, session, bytes = std::move(bytes)]() mutable {
        if (!current_ || current_->session != session || !Current(*current_)) return;
        current_->writes.push_back(std::move(bytes));
        if (!current_->writing) WriteNext(current_);
    });
}

void TelnetAMI::WriteNext(const std::shared_ptr<Connection>& c) {
    if (c->writes.empty()) {
        c->writing = false;
        return;
    }
    c->writing = true;
    // A peer that stops reading fills the buffers; the write gets the connect
    // time-out and then ends the link.
    c->timer.expires_after(connect_timeout_);
    c->timer.async_wait([this, c](const asio::error_code& ec) {
        if (!ec && Current(*c)) Lose(c, ErrorFrom(asio::error::timed_out).what());
    });
    asio::async_write(c->socket, asio::buffer(c->writes.front()),
                      [this, c](const asio::error_code& ec, std::size_t) {
                          c->timer.cancel();
                          if (!Current(*c)) return;
                          if (ec) {
                              Lose(c, ec.message());
                              return;
                          }
                          c->writes.pop_front();
                          WriteNext(c);
                      });
}

void TelnetAMI::Lose(const std::shared_ptr<Connection>& c, const std::string& reason) {
    c->ended = true;
    asio::error_code ignored;
    c->socket.shutdown(tcp::socket::shutdown_both, ignored);
    c->socket.close(ignored);
    if (current_ == c) current_.reset();
    connected_ = false;
    if (handlers_.lost) handlers_.lost(c->session, reason);
}

void TelnetAMI::Close() {
    ++session_;
    connected_ = false;
    connecting_ = false;
    asio::post(io_->context, [this] { EndAll(); });
}

void TelnetAMI::EndAll() {
    for (auto* c : {&current_, &attempt_}) {
        if (!*c) continue;
        (*c)->ended = true;
        asio::error_code ignored;
        (*c)->timer.cancel();
        (*c)->socket.close(ignored);
        c->reset();
    }
}

}  // namespace daduzo
