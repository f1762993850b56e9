#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "core/errors.h"
#include "core/platform.h"

namespace daduzo {

// The TCP connection to the manager interface, run by an I/O thread of its
// own: it connects, writes and reads there, so no caller ever waits for the
// network.
//
// Connect, WriteLine and Close may be called from any thread and return at
// once. What happens is told through the handlers, called on the I/O thread
// in the order it happened (the owner posts them to the user-interface
// thread): after Connect exactly one of `connected` and `connect_failed`;
// after `connected`, `received` for every block in order and, when the peer
// closes, a read fails or a write cannot finish within the connect time-out,
// one `lost`. Nothing is told about a connection after Close or a new Connect.
class TelnetAMI final : public LinkState {
  public:
    // Each gets the Session() of the connection it tells about.
    struct Handlers {
        std::function<void(std::uint64_t session)> connected;
        std::function<void(std::uint64_t session, const std::string& reason)> connect_failed;
        std::function<void(std::uint64_t session, std::string block)> received;
        std::function<void(std::uint64_t session, const std::string& reason)> lost;
    };

    explicit TelnetAMI(Handlers handlers);
    ~TelnetAMI() override;  // closes the socket and joins the I/O thread

    TelnetAMI(const TelnetAMI&) = delete;
    TelnetAMI& operator=(const TelnetAMI&) = delete;

    // Settings, read by the next Connect. User-interface thread only.
    void SetHost(std::string host) { host_ = std::move(host); }
    void SetPort(std::uint16_t port) { port_ = port; }
    // Bounds the whole connect (name resolution included) and each write.
    void SetConnectTimeout(std::chrono::milliseconds t) { connect_timeout_ = t; }
    // What LastReceived is read from (the system clock unless set); must be
    // safe to read from the I/O thread and outlive the link.
    void SetClock(const Clock& clock) { clock_ = &clock; }
    const std::string& Host() const { return host_; }
    std::uint16_t Port() const { return port_; }

    // Closes a previous connection and opens a new one. The failure reasons
    // are the system's ("Connection refused", "Connection timed out", "Host not
    // found (authoritative)" for an empty host, ...).
    void Connect();

    // Thread-safe.
    bool connected() const override { return connected_.load(); }
    bool connecting() const { return connecting_.load(); }
    // Changes at every Connect and Close: a handler's news, posted elsewhere,
    // is stale once this differs from the session it was told with.
    std::uint64_t Session() const { return session_.load(); }
    // When the last bytes arrived, stamped on the I/O thread before they are
    // handed on: blocks still waiting behind a busy user-interface thread
    // count as heard. The epoch before the first.
    TimePoint LastReceived() const { return TimePoint(TimePoint::duration(last_received_.load())); }

    // Queues the line's bytes and CR LF. Characters outside ASCII go out as one
    // substitute byte each ('?'). Ignored while not connected.
    void WriteLine(std::string_view line);
    // Queues `bytes` as they are (a server's actions carry UTF-8 values, such
    // as a pause's reason). Ignored while not connected.
    void WriteBytes(std::string bytes);

    // Closes the socket; connected() is false when it returns.
    void Close();

  private:
    struct Io;
    struct Connection;

    void DoConnect(std::uint64_t session, std::string host, std::uint16_t port,
                   std::chrono::milliseconds timeout);
    void OnConnected(const std::shared_ptr<Connection>& c);
    void ReadNext(const std::shared_ptr<Connection>& c);
    void WriteNext(const std::shared_ptr<Connection>& c);
    void Lose(const std::shared_ptr<Connection>& c, const std::string& reason);
    bool Current(const Connection& c) const;
    // Closes the connection and the attempt under way. I/O thread only.
    void EndAll();

    Handlers handlers_;
    std::string host_;
    std::uint16_t port_ = 5038;
    std::chrono::milliseconds connect_timeout_{1000};
    std::atomic<bool> connected_{false};
    std::atomic<bool> connecting_{false};
    std::atomic<std::uint64_t> session_{0};
    SystemClock system_clock_;
    const Clock* clock_ = &system_clock_;
    std::atomic<TimePoint::rep> last_received_{0};
    std::shared_ptr<Connection> current_;  // I/O thread only
    std::shared_ptr<Connection> attempt_;  // the connect under way; I/O thread only
    std::unique_ptr<Io> io_;
};

}  // namespace daduzo
