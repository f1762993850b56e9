#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "core/errors.h"
#include "core/platform.h"

namespace daduzo {

// A failure of the AMI socket (connect, write), carrying the message text that
// the log shows.
class AmiError : public Error {
  public:
    using Error::Error;
};

// The TCP connection to the manager interface.
//
// Connect, WriteLine and Close are called on the user-interface thread. Each
// successful Connect starts a reader thread that hands every received block,
// in order, to `on_block` (called on the reader thread; the owner posts it to
// the user-interface thread). The reader touches nothing else. When the peer
// closes or a read fails, connected() turns false and nothing else happens.
class TelnetAMI final : public LinkState {
  public:
    using BlockHandler = std::function<void(std::string block)>;

    explicit TelnetAMI(BlockHandler on_block);
    ~TelnetAMI() override;  // closes the socket and joins the reader

    TelnetAMI(const TelnetAMI&) = delete;
    TelnetAMI& operator=(const TelnetAMI&) = delete;

    void SetHost(std::string host) { host_ = std::move(host); }
    void SetPort(std::uint16_t port) { port_ = port; }
    // Bounds the whole connect (name resolution included) and each WriteLine.
    void SetConnectTimeout(std::chrono::milliseconds t) { connect_timeout_ = t; }
    // Kept as a setting only: a quiet connection is not a failure, the reader
    // waits for as long as the link is open.
    void SetReadTimeout(std::chrono::milliseconds t) { read_timeout_ = t; }
    const std::string& Host() const { return host_; }
    std::uint16_t Port() const { return port_; }

    // Runs inside Connect, once the connection is open and before Connect
    // returns and before the reader starts delivering.
    void SetOnConnected(std::function<void()> fn) { on_connected_ = std::move(fn); }

    // Opens the connection, giving up after the connect time-out (name
    // resolution included). Closes a previous connection first, joining its
    // reader. Throws AmiError with the failure's message ("Connection refused",
    // "Connection timed out", "Host not found (authoritative)" for an empty
    // host, ...). When on_connected throws, the link is closed and the error
    // passes on.
    void Connect();

    bool connected() const override { return connected_.load(); }

    // Writes the line's bytes and CR LF in one write. Characters outside ASCII
    // go out as one substitute byte each ('?'). Throws AmiError when not
    // connected or when the write fails; a peer that stops reading makes it
    // fail with "Connection timed out" after the connect time-out instead of
    // blocking the caller.
    void WriteLine(std::string_view line);

    // Closes the socket and joins the reader; connected() is false afterwards.
    // Safe to call at any time, also when not connected or while the reader
    // waits for data.
    void Close();

  private:
    struct Impl;

    void StartReader();
    void ReadNext();

    BlockHandler on_block_;
    std::function<void()> on_connected_;
    std::string host_;
    std::uint16_t port_ = 5038;
    std::chrono::milliseconds connect_timeout_{1000};
    std::chrono::milliseconds read_timeout_{1000};
    std::atomic<bool> connected_{false};
    std::unique_ptr<Impl> impl_;
};

}  // namespace daduzo
