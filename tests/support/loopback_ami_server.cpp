#include "support/loopback_ami_server.h"

#include <array>
#include <asio.hpp>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "core/text.h"

namespace daduzo::testing {

using asio::ip::tcp;

namespace {

constexpr std::string_view kGreeting = "Asterisk Call Manager/5.0.1\r\n";
constexpr std::string_view kEndOfAction = "\r\n\r\n";

// Matches case-insensitively anywhere in the action text, with login checked before ping, so an
// action naming both gets the login reply. Anything else gets the error response.
std::string ReplyTo(std::string_view action) {
    if (text::ContainsIgnoreAsciiCase(action, "action: login")) {
        return "Response: Success\r\nMessage: Authentication accepted\r\n\r\n";
    }
    if (text::ContainsIgnoreAsciiCase(action, "action: ping")) {
        return "Response: Success\r\nPing: Pong\r\nTimestamp: 1772442000.000000\r\n\r\n";
    }
    return "Response: Error\r\nMessage: Invalid/unknown command\r\n\r\n";
}

}  // namespace

// All sockets live on the server's io thread; public calls post their work
// there and wait for it. Only the received bytes are shared, under `mutex`.
struct LoopbackAmiServer::Impl {
    struct Connection {
        Connection(asio::io_context& io, std::size_t index) : socket(io), index(index) {}
        tcp::socket socket;
        std::size_t index;
        std::array<char, 4096> buffer{};
        std::string unanswered;  // text of an action not yet complete
    };

    asio::io_context io;
    // Keeps io.run() from returning while no operation is pending, for example after Stop. The
    // destructor resets it before stopping.
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    tcp::acceptor acceptor{io};
    // 0 asks the system for a free port on the first Listen. The chosen port is kept, so Restart
    // binds the same one.
    std::uint16_t port = 0;
    std::thread thread;

    // Io thread only.
    std::vector<std::shared_ptr<Connection>> open;

    mutable std::mutex mutex;
    Mode mode = Mode::kAmi;
    std::vector<std::string> received;

    template <class F>
    auto OnIoThread(F fn) {
        // Must not be called on the io thread itself, because get() would wait for a task only
        // that thread can run. The task lives on this stack, and capturing it by reference works
        // because get() returns only after it has run. An exception from fn, such as a bind
        // failure in Restart, is rethrown here.
        std::packaged_task<decltype(fn())()> task(std::move(fn));
        auto result = task.get_future();
        asio::post(io, [&task] { task(); });
        return result.get();
    }

    void Listen() {
        // Makes Restart do nothing while already listening.
        if (acceptor.is_open()) return;
        acceptor.open(tcp::v4());
        // reuse_address lets Restart rebind the port while closed connections still linger in
        // TIME_WAIT.
        acceptor.set_option(tcp::acceptor::reuse_address(true));
        acceptor.bind(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port));
        acceptor.listen();
        port = acceptor.local_endpoint().port();
        Accept();
    }

    void Accept() {
        acceptor.async_accept([this](asio::error_code ec, tcp::socket socket) {
            if (ec) return;  // the listener was closed
            Mode m;
            std::size_t index;
            {
                std::lock_guard lock(mutex);
                m = mode;
                // The index is taken and the slot added under one lock, so indices follow accept
                // order and Received(index) finds the slot before any byte arrives.
                index = received.size();
                received.emplace_back();
            }
            auto c = std::make_shared<Connection>(io, index);
            c->socket = std::move(socket);
            open.push_back(c);
            // The mode is read once per accept, so SetMode affects only later connections. A deaf
            // connection is never read, so its peer's writes back up.
            if (m == Mode::kAmi) Write(*c, kGreeting);
            if (m != Mode::kDeaf) Read(c, m == Mode::kAmi);
            Accept();
        });
    }

    void Read(const std::shared_ptr<Connection>& c, bool answer) {
        c->socket.async_read_some(asio::buffer(c->buffer),
                                  [this, c, answer](asio::error_code ec, std::size_t n) {
                                      if (ec) {
                                          // On an error or end of file the socket is closed and
                                          // removed from open. The captured shared_ptr keeps the
                                          // Connection alive until this handler returns.
                                          Forget(*c);
                                          return;
                                      }
                                      const std::string_view bytes(c->buffer.data(), n);
                                      {
                                          std::lock_guard lock(mutex);
                                          received[c->index].append(bytes);
                                      }
                                      if (answer) AnswerActions(*c, bytes);
                                      // The next read is queued only after this one's bytes are
                                      // handled, so each connection has one read outstanding and
                                      // its text stays in order.
                                      Read(c, answer);
                                  });
    }

    void AnswerActions(Connection& c, std::string_view bytes) {
        // Actions can arrive split across reads, or several can come in one read. The text is
        // buffered, each part up to a blank line gets one reply in order, and the rest waits for
        // more bytes.
        c.unanswered.append(bytes);
        for (auto end = c.unanswered.find(kEndOfAction); end != std::string::npos;
             end = c.unanswered.find(kEndOfAction)) {
            Write(c, ReplyTo(std::string_view(c.unanswered).substr(0, end)));
            c.unanswered.erase(0, end + kEndOfAction.size());
        }
    }

    static void Write(Connection& c, std::string_view bytes) {
        asio::error_code ignored;
        // A blocking write on the io thread with errors ignored. A broken peer is noticed by the
        // read chain, which calls Forget.
        asio::write(c.socket, asio::buffer(bytes), ignored);
    }

    void Forget(Connection& c) {
        asio::error_code ignored;
        c.socket.close(ignored);
        std::erase_if(open, [&](const auto& o) { return o.get() == &c; });
    }

    void DropAll(bool reset) {
        for (auto& c : open) {
            asio::error_code ignored;
            if (reset)
                c->socket.set_option(asio::socket_base::linger(true, 0), ignored);
            else
                c->socket.shutdown(tcp::socket::shutdown_both, ignored);
            c->socket.close(ignored);
        }
        // Pending reads then complete with errors, and Forget finds nothing left to erase.
        open.clear();
    }
};

LoopbackAmiServer::LoopbackAmiServer(Mode mode) : impl_(std::make_unique<Impl>()) {
    impl_->mode = mode;
    impl_->Listen();
    impl_->thread = std::thread([this] { impl_->io.run(); });
}

LoopbackAmiServer::~LoopbackAmiServer() {
    // Stop must run while the io thread still runs, because it waits on that thread. Removing the
    // guard and stopping then let run() return, so join can finish.
    Stop();
    impl_->work.reset();
    impl_->io.stop();
    impl_->thread.join();
}

std::uint16_t LoopbackAmiServer::port() const {
    return impl_->port;
}

void LoopbackAmiServer::SetMode(Mode mode) {
    std::lock_guard lock(impl_->mutex);
    impl_->mode = mode;
}

std::size_t LoopbackAmiServer::Accepted() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->received.size();
}

std::size_t LoopbackAmiServer::OpenConnections() const {
    // open is used only on the io thread, so even counting it is posted there.
    return impl_->OnIoThread([this] { return impl_->open.size(); });
}

std::string LoopbackAmiServer::Received(std::size_t index) const {
    std::lock_guard lock(impl_->mutex);
    return index < impl_->received.size() ? impl_->received[index] : std::string();
}

void LoopbackAmiServer::Send(std::string_view bytes) {
    // bytes is a view captured by value. The caller's data stays alive because OnIoThread waits.
    impl_->OnIoThread([this, bytes] {
        for (auto& c : impl_->open) Impl::Write(*c, bytes);
    });
}

void LoopbackAmiServer::Drop(bool reset) {
    impl_->OnIoThread([this, reset] { impl_->DropAll(reset); });
}

void LoopbackAmiServer::Stop() {
    impl_->OnIoThread([this] {
        asio::error_code ignored;
        impl_->acceptor.close(ignored);
        impl_->DropAll(false);
    });
}

void LoopbackAmiServer::Restart() {
    impl_->OnIoThread([this] { impl_->Listen(); });
}

}  // namespace daduzo::testing
