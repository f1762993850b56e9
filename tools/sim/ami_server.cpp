/*
 * A simulated AMI server on asio. AmiServer accepts TCP clients, holds each Session by shared_ptr
 * in sessions_, and broadcasts serialized events to them. A Session sends a greeting, reads
 * actions through AmiActionReader, and answers login, logoff, ping and events. Its output goes
 * into a queue written one string at a time. A closing session removes itself through Forget,
 * while its pending async handlers keep it alive through shared_from_this until they see closed_.
 */
#include "ami_server.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <deque>
#include <string_view>

#include "ami_events.h"

namespace daduzo::sim {

namespace {

// Limit on unsent output per session, counting the string being written.
constexpr std::size_t kMaxQueuedBytes = 4 * 1024 * 1024;

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Seconds and six-digit microseconds since the epoch: 5000001 µs gives "5.000001".
std::string Timestamp() {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    char out[32];
    std::snprintf(out, sizeof out, "%lld.%06lld", static_cast<long long>(us / 1000000),
                  static_cast<long long>(us % 1000000));
    return out;
}

// Splits a comma list into lowercased, space-trimmed, non-empty classes: "Call, AGENT,,all" gives
// {"call","agent","all"}. A missing comma is clamped to the end, and the <= test lets the last
// item in.
std::vector<std::string> Classes(const std::string& list) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        std::string c = Lower(list.substr(start, comma - start));
        c.erase(0, c.find_first_not_of(' '));
        c.erase(c.find_last_not_of(' ') + 1);
        if (!c.empty()) out.push_back(std::move(c));
        start = comma + 1;
    }
    return out;
}

// As Asterisk decides: every class the event names (but "all") must be readable.
bool Readable(const std::vector<std::string>& read, const std::string& event) {
    // A client that reads "all" gets every event.
    if (std::find(read.begin(), read.end(), "all") != read.end()) return true;
    constexpr std::string_view kPrivilege = "\r\nPrivilege: ";
    const std::size_t at = event.find(kPrivilege);
    // An event without a Privilege header always goes out.
    if (at == std::string::npos) return true;
    const std::size_t start = at + kPrivilege.size();
    // The class list runs up to the next CR. With read {"agent"}, "call,all" fails on "call".
    for (const std::string& c : Classes(event.substr(start, event.find('\r', start) - start))) {
        if (c != "all" && std::find(read.begin(), read.end(), c) == read.end()) return false;
    }
    return true;
}

}  // namespace

// Held by the server's list and by every pending async handler, so a closed session lives until
// its last handler returns.
class AmiServer::Session : public std::enable_shared_from_this<Session> {
  public:
    Session(AmiServer& server, asio::ip::tcp::socket socket)
        : server_(server), socket_(std::move(socket)) {}

    void Start() {
        Send(kGreeting);
        Read();
    }

    // Events go only to a logged-in session with events on, filtered by its read classes.
    void SendEvent(const std::string& event) {
        if (logged_in_ && events_on_ && Readable(read_, event)) Send(event);
    }

    // Runs once. Forget drops the server's reference; pending handlers still hold one and return
    // on closed_.
    void Close() {
        if (closed_) return;
        closed_ = true;
        asio::error_code ignored;
        socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
        server_.Forget(this);
    }

  private:
    void Read() {
        socket_.async_read_some(asio::buffer(buffer_),
                                [self = shared_from_this()](asio::error_code ec, std::size_t n) {
                                    self->OnRead(ec, n);
                                });
    }

    // Actions are handled in order until one sets closing_, as logoff or a failed login do; the
    // rest of that batch is ignored. Once closing, no further read is started, and the socket
    // closes now or when the last write ends.
    void OnRead(asio::error_code ec, std::size_t n) {
        if (ec || closed_) return Close();
        std::vector<AmiMessage> actions;
        const bool within_limit = reader_.Feed(std::string_view(buffer_.data(), n), actions);
        for (const auto& action : actions) {
            if (closing_) break;
            Handle(action);
        }
        if (!within_limit) {
            Respond(AmiMessage{}, "Error", "Action too large");
            closing_ = true;
        }
        if (closing_) {
            if (!writing_) Close();
            return;
        }
        Read();
    }

    void Handle(const AmiMessage& action) {
        // Action names match in any case; "Action: PING" is a ping.
        const std::string name = Lower(action.Get("Action").value_or(""));
        if (name.empty()) return Respond(action, "Error", "Missing action in request");
        if (name == "login") return Login(action);
        if (name == "logoff") {
            Respond(action, "Goodbye", "Thanks for all the fish.");
            closing_ = true;
            return;
        }
        // Before login only login and logoff are answered normally.
        if (!logged_in_) return Respond(action, "Error", "Permission denied");
        if (name == "ping") {
            AmiMessage reply;
            reply.Add("Response", "Success");
            if (auto id = action.Get("ActionID")) reply.Add("ActionID", *id);
            reply.Add("Ping", "Pong").Add("Timestamp", Timestamp());
            return Send(reply.Serialize());
        }
        if (name == "events") {
            // Only "off", in any case, turns events off; any other value, or none, turns them on.
            events_on_ = Lower(action.Get("EventMask").value_or("on")) != "off";
            return Respond(action, "Success", events_on_ ? "Events On" : "Events Off");
        }
        // The header is present here, since an empty name already returned.
        Respond(action, "Error",
                "Invalid/unknown command: " + *action.Get("Action") +
                    ". Use Action: ListCommands to show available commands.");
    }

    // A failed login gets its reply and then the connection closes. Success takes the read classes
    // from the user's entry, and the Events header follows the same on/off rule as EventMask.
    void Login(const AmiMessage& action) {
        const AmiUser* user = server_.CheckLogin(action.Get("Username").value_or(""),
                                                 action.Get("Secret").value_or(""));
        if (user == nullptr) {
            // Asterisk drops a client whose login fails.
            Respond(action, "Error", "Authentication failed");
            closing_ = true;
            return;
        }
        logged_in_ = true;
        ++server_.logins_;
        read_ = Classes(user->read);
        events_on_ = Lower(action.Get("Events").value_or("on")) != "off";
        Respond(action, "Success", "Authentication accepted");
        // Asterisk writes this one straight to the new session, to a reader of "system".
        if (events_on_ && Readable(read_, "\r\nPrivilege: system\r\n"))
            Send(events::FullyBooted().Serialize());
    }

    void Respond(const AmiMessage& action, const std::string& response,
                 const std::string& message) {
        AmiMessage reply;
        reply.Add("Response", response);
        if (auto id = action.Get("ActionID")) reply.Add("ActionID", *id);
        reply.Add("Message", message);
        Send(reply.Serialize());
    }

    // The size is counted before the check, and going over closes without queuing. A write starts
    // only when none is in flight, so writes never overlap and keep their order.
    void Send(std::string bytes) {
        if (closed_) return;
        queued_bytes_ += bytes.size();
        if (queued_bytes_ > kMaxQueuedBytes) return Close();  // a client that stopped reading
        out_.push_back(std::move(bytes));
        if (!writing_) Write();
    }

    // The buffer refers to out_.front(). A deque's push_back keeps references to existing elements
    // valid, so Send can queue more while this write runs.
    void Write() {
        writing_ = true;
        asio::async_write(
            socket_, asio::buffer(out_.front()),
            [self = shared_from_this()](asio::error_code ec, std::size_t) { self->OnWritten(ec); });
    }

    // The finished string is popped and the next written. When the queue empties with closing_
    // set, the socket closes, so a final reply such as Goodbye still gets out.
    void OnWritten(asio::error_code ec) {
        writing_ = false;
        if (ec || closed_) return Close();
        queued_bytes_ -= out_.front().size();
        out_.pop_front();
        if (!out_.empty()) return Write();
        if (closing_) Close();
    }

    AmiServer& server_;
    asio::ip::tcp::socket socket_;
    std::array<char, 4096> buffer_{};
    AmiActionReader reader_;
    std::deque<std::string> out_;
    std::size_t queued_bytes_ = 0;
    bool writing_ = false;
    bool logged_in_ = false;
    bool events_on_ = true;
    std::vector<std::string> read_;
    bool closing_ = false;  // close once the last reply is out
    bool closed_ = false;
};

AmiServer::AmiServer(asio::io_context& io, std::vector<AmiUser> users)
    : io_(io), users_(std::move(users)), acceptor_(io) {}

AmiServer::~AmiServer() {
    Close();
}

// Port 0 lets the system choose; port_ holds the port actually bound. A bind or listen error
// closes the acceptor and is thrown as std::system_error.
void AmiServer::Listen(const std::string& address, unsigned short port) {
    const asio::ip::tcp::endpoint endpoint(asio::ip::make_address(address), port);
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(asio::socket_base::reuse_address(true));
    asio::error_code ec;
    acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        acceptor_.close();
        throw std::system_error(ec);
    }
    port_ = acceptor_.local_endpoint().port();
    Accept();
}

// Each accept re-arms the next, even after a failed one; an abort or a closed acceptor ends the
// loop. no_delay sends short replies without waiting to merge them.
void AmiServer::Accept() {
    acceptor_.async_accept([this](asio::error_code ec, asio::ip::tcp::socket socket) {
        if (ec == asio::error::operation_aborted || !acceptor_.is_open()) return;
        if (!ec) {
            socket.set_option(asio::ip::tcp::no_delay(true));
            sessions_.push_back(std::make_shared<Session>(*this, std::move(socket)));
            sessions_.back()->Start();
        }
        Accept();
    });
}

void AmiServer::Close() {
    asio::error_code ignored;
    // The acceptor closes first, so no new session joins while the old ones close.
    acceptor_.close(ignored);
    // Closing a session removes it from the list, so work on a copy.
    const auto sessions = sessions_;
    for (const auto& s : sessions) s->Close();
}

std::size_t AmiServer::clients() const {
    return sessions_.size();
}

void AmiServer::Forget(const Session* session) {
    std::erase_if(sessions_, [session](const auto& s) { return s.get() == session; });
}

// The event is serialized once for all sessions, with Timestamp added last when stamping is on. A
// copy of the list is walked because a send over the queue limit closes its session, and Forget
// then changes sessions_.
void AmiServer::Broadcast(const AmiMessage& event) {
    std::string bytes;
    if (timestamp_events_) {
        AmiMessage stamped = event;
        stamped.Add("Timestamp", Timestamp());
        bytes = stamped.Serialize();
    } else {
        bytes = event.Serialize();
    }
    const auto sessions = sessions_;
    for (const auto& s : sessions) s->SendEvent(bytes);
}

// Both name and secret must match exactly, case included, and the first matching entry wins. The
// pointer into users_ is valid only while users_ is not changed.
const AmiUser* AmiServer::CheckLogin(const std::string& user, const std::string& secret) const {
    const auto it = std::find_if(users_.begin(), users_.end(), [&](const AmiUser& u) {
        return u.user == user && u.secret == secret;
    });
    return it == users_.end() ? nullptr : &*it;
}

}  // namespace daduzo::sim
