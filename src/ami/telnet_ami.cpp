#include "ami/telnet_ami.h"

#include <poll.h>

#include <array>
#include <asio.hpp>
#include <condition_variable>
#include <mutex>

#include "core/text.h"

namespace daduzo {

using asio::ip::tcp;
using Deadline = std::chrono::steady_clock::time_point;

namespace {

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

// One connection: its own io_context, run by the reader thread once the
// connection is up. The user-interface thread writes with non-blocking sends
// and ends the reader by posting the close onto the reader's own io_context,
// so the socket is never closed under a running read.
struct TelnetAMI::Impl {
    asio::io_context io;
    tcp::socket socket{io};
    std::thread reader;
    std::array<char, 16 * 1024> buffer{};
};

TelnetAMI::TelnetAMI(BlockHandler on_block) : on_block_(std::move(on_block)) {}

TelnetAMI::~TelnetAMI() {
    Close();
}

void TelnetAMI::Connect() {
    Close();
    const Deadline deadline = std::chrono::steady_clock::now() + connect_timeout_;
    auto session = std::make_unique<Impl>();
    const auto endpoints = Resolve(host_, port_, deadline);

    asio::error_code result = asio::error::would_block;
    asio::async_connect(session->socket, endpoints,
                        [&](const asio::error_code& ec, const tcp::endpoint&) { result = ec; });
    session->io.run_for(Remaining(deadline));
    if (result == asio::error::would_block) {
        asio::error_code ignored;
        session->socket.close(ignored);
        session->io.restart();
        session->io.run();  // lets the cancelled connect finish before the socket goes
        throw ErrorFrom(asio::error::timed_out);
    }
    if (result) throw ErrorFrom(result);
    session->io.restart();

    // Set before the reader exists: both change the socket's state, which the
    // reader thread later only reads.
    asio::error_code ignored;
    session->socket.set_option(tcp::no_delay(true), ignored);
    session->socket.non_blocking(true);

    impl_ = std::move(session);
    connected_ = true;
    if (on_connected_) {
        try {
            on_connected_();
        } catch (...) {
            Close();
            throw;
        }
    }
    // The handler may have closed the link (a failed login write).
    if (impl_ && connected_) StartReader();
}

void TelnetAMI::StartReader() {
    Impl& s = *impl_;
    ReadNext();
    s.reader = std::thread([this, &s] {
        try {
            s.io.run();
        } catch (...) {
            // A failing block handler ends the link like a failed read would.
            connected_ = false;
        }
    });
}

void TelnetAMI::ReadNext() {
    Impl& s = *impl_;
    s.socket.async_read_some(asio::buffer(s.buffer),
                             [this, &s](asio::error_code ec, std::size_t n) {
                                 if (ec) {
                                     // Peer closed, reset, or our own close: the owner notices on
                                     // its next look at connected().
                                     connected_ = false;
                                     return;
                                 }
                                 on_block_(std::string(s.buffer.data(), n));
                                 ReadNext();
                             });
}

void TelnetAMI::WriteLine(std::string_view line) {
    if (!impl_ || !connected_) throw AmiError("Not connected");
    std::string bytes = text::ToAscii(line);
    bytes += "\r\n";

    // The socket is non-blocking: a peer that stopped reading fills the send
    // buffer, and the user-interface thread must not wait on it for ever.
    const Deadline deadline = std::chrono::steady_clock::now() + connect_timeout_;
    std::string_view rest = bytes;
    while (!rest.empty()) {
        asio::error_code ec;
        const std::size_t sent = impl_->socket.send(asio::buffer(rest), 0, ec);
        rest.remove_prefix(sent);
        if (ec == asio::error::would_block || ec == asio::error::try_again) {
            pollfd pfd{impl_->socket.native_handle(), POLLOUT, 0};
            const int left = static_cast<int>(Remaining(deadline).count());
            if (left == 0 || ::poll(&pfd, 1, left) == 0) throw ErrorFrom(asio::error::timed_out);
        } else if (ec) {
            throw ErrorFrom(ec);
        }
    }
}

void TelnetAMI::Close() {
    connected_ = false;
    if (!impl_) return;
    Impl& s = *impl_;
    if (s.reader.joinable()) {
        asio::post(s.io, [&s] {
            asio::error_code ignored;
            s.socket.shutdown(tcp::socket::shutdown_both, ignored);
            s.socket.close(ignored);
        });
        s.reader.join();
    }
    asio::error_code ignored;
    s.socket.close(ignored);  // the reader may have ended before the post ran
    impl_.reset();
}

}  // namespace daduzo
