#pragma once

#include <asio.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ami_message.h"
#include "sim_config.h"

// The simulator's Asterisk Manager Interface: greets each client, checks its
// Login, answers Ping, Events and Logoff, and sends every event to each
// logged-in client that asked for events and whose read classes cover it.
//
// Lives on the thread that runs the io_context; every method must be called
// there. A client that sends an action larger than 64 KiB, or stops reading
// while more than 4 MiB wait for it, is dropped so that it cannot exhaust memory.
namespace daduzo::sim {

class AmiServer {
  public:
    AmiServer(asio::io_context& io, std::vector<AmiUser> users);
    ~AmiServer();
    AmiServer(const AmiServer&) = delete;
    AmiServer& operator=(const AmiServer&) = delete;

    // Binds and starts accepting; port 0 takes a free one. Throws
    // std::system_error naming the cause (address in use, permission denied).
    void Listen(const std::string& address, unsigned short port);
    // Stops accepting and drops every client, as a server going down would.
    void Close();
    bool listening() const { return acceptor_.is_open(); }
    unsigned short port() const { return port_; }
    std::size_t clients() const;
    // Logins accepted since the start.
    std::uint64_t logins() const { return logins_; }

    void Broadcast(const AmiMessage& event);
    // Adds "Timestamp: <epoch seconds>.<microseconds>" to every event, as
    // Asterisk's timestampevents=yes does.
    void SetTimestampEvents(bool on) { timestamp_events_ = on; }

    static constexpr const char* kGreeting = "Asterisk Call Manager/5.0.2\r\n";

  private:
    class Session;
    void Accept();
    void Forget(const Session* session);
    // The user with this name and secret, or null.
    const AmiUser* CheckLogin(const std::string& user, const std::string& secret) const;

    asio::io_context& io_;
    std::vector<AmiUser> users_;
    asio::ip::tcp::acceptor acceptor_;
    unsigned short port_ = 0;
    std::vector<std::shared_ptr<Session>> sessions_;
    bool timestamp_events_ = false;
    std::uint64_t logins_ = 0;
};

}  // namespace daduzo::sim
