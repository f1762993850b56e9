/*
 * Keeps a test's AMI connection over TCP port 5038, with a reader thread that splits the incoming
 * bytes into messages and appends them to a shared list under the mutex. Action writes a request
 * tagged with a fresh ActionID and waits on the condition variable until the reader appends a
 * response with that ID. The reader must start before the first Action, because Action depends on
 * it for the reply. The free functions build an Originate action and pull one header's value out
 * of a stored message.
 */
#include "ami_session.h"

#include <strings.h>

namespace daduzo::testing {

using namespace std::chrono_literals;

AmiSession::AmiSession(const std::string& address, const std::string& user,
                       const std::string& secret)
    : socket_(io_) {
    asio::error_code ec;
    socket_.connect({asio::ip::make_address(address), 5038}, ec);
    // On a failed connect no reader starts and the login flag stays false.
    if (ec) return;
    reader_ = std::thread([this] { Read(); });
    const std::string reply = Action("Login", {{"Username", user}, {"Secret", secret}});
    logged_in_ = AmiHeader(reply, "Response") == "Success";
}

AmiSession::~AmiSession() {
    asio::error_code ignored;
    // Shutting the socket down makes read_some fail, which ends the reader loop so that the join
    // returns.
    socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    if (reader_.joinable()) reader_.join();
}

void AmiSession::Read() {
    std::string pending;
    char block[65536];
    for (;;) {
        asio::error_code ec;
        const std::size_t n = socket_.read_some(asio::buffer(block), ec);
        if (ec) break;
        // A message can span several reads: the unfinished tail stays in pending until its blank
        // line arrives.
        pending.append(block, n);
        std::lock_guard lock(mutex_);
        for (auto end = pending.find("\r\n\r\n"); end != std::string::npos;
             end = pending.find("\r\n\r\n")) {
            messages_.push_back(pending.substr(0, end));
            pending.erase(0, end + 4);
        }
        // This is updated on every read, even when no message was completed, so SilentFor measures
        // any bytes from the server.
        last_ = std::chrono::steady_clock::now();
        arrived_.notify_all();
    }
    // After a read error, waiters are woken once more so that they re-check the list.
    std::lock_guard lock(mutex_);
    arrived_.notify_all();
}

std::string AmiSession::Action(const std::string& name, const AmiHeaders& headers) {
    std::string id;
    std::size_t from;
    {
        std::lock_guard lock(mutex_);
        id = "daduzo-test-" + std::to_string(++next_id_);
        // The index is taken before the write, so the reply cannot land before the search start,
        // and earlier messages are never matched.
        from = messages_.size();
    }
    std::string text = "Action: " + name + "\r\nActionID: " + id + "\r\n";
    for (const auto& [key, value] : headers) text += key + ": " + value + "\r\n";
    text += "\r\n";
    asio::error_code ec;
    asio::write(socket_, asio::buffer(text), ec);
    if (ec) return {};
    return WaitFor("ActionID: " + id, from);
}

std::string AmiSession::WaitFor(const std::string& needle, std::size_t from) {
    std::unique_lock lock(mutex_);
    std::string found;
    arrived_.wait_for(lock, 10s, [&] {
        for (std::size_t i = from; i < messages_.size(); ++i) {
            const std::string& m = messages_[i];
            // Requiring "Response: " keeps events that carry the same ActionID from being taken as
            // the reply.
            if (m.find(needle) != std::string::npos && m.find("Response: ") != std::string::npos) {
                found = m;
                return true;
            }
        }
        return false;
    });
    return found;
}

std::vector<std::string> AmiSession::Messages(std::size_t from) const {
    std::lock_guard lock(mutex_);
    if (from >= messages_.size()) return {};
    return {messages_.begin() + static_cast<std::ptrdiff_t>(from), messages_.end()};
}

std::size_t AmiSession::Count() const {
    std::lock_guard lock(mutex_);
    return messages_.size();
}

bool AmiSession::SilentFor(std::chrono::milliseconds quiet) const {
    std::lock_guard lock(mutex_);
    return std::chrono::steady_clock::now() - last_ >= quiet;
}

std::string CallFromCustomer(AmiSession& session, const std::string& number,
                             const std::string& dialled) {
    return session.Action("Originate", {{"Channel", "Local/" + number + "@clientes"},
                                        {"Context", "daduzo-entrada"},
                                        {"Exten", dialled},
                                        {"Priority", "1"},
                                        {"CallerID", "<" + number + ">"},
                                        {"Async", "true"}});
}

std::string AmiHeader(const std::string& message, const std::string& name) {
    std::size_t start = 0;
    while (start < message.size()) {
        auto end = message.find("\r\n", start);
        if (end == std::string::npos) end = message.size();
        const std::string line = message.substr(start, end - start);
        if (line.size() > name.size() + 1 && line[name.size()] == ':' &&
            strncasecmp(line.c_str(), name.c_str(), name.size()) == 0) {
            const auto value = line.find_first_not_of(' ', name.size() + 1);
            return value == std::string::npos ? std::string() : line.substr(value);
        }
        // The +2 skips the CRLF; the last line has no CRLF, so start goes past the end and the
        // loop stops.
        start = end + 2;
    }
    return {};
}

}  // namespace daduzo::testing
