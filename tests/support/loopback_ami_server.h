#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace daduzo::testing {

// A real TCP server on 127.0.0.1 with an ephemeral port, standing in for the
// Asterisk manager interface in tests.
//
// It records every byte received on each connection it accepts, numbered from
// 0 in accept order, and can send text, drop the connections, stop listening
// and listen again on the same port. It runs on a thread of its own; every
// method may be called from any thread, and the ones that act (Send, Drop,
// Stop, Restart) have taken effect when they return.
//
//     LoopbackAmiServer server;                  // listening already
//     link.SetPort(server.port());
//     loop.wait_until([&] { return server.Received(0) == "Action: ping\r\n\r\n"; });
class LoopbackAmiServer {
  public:
    enum class Mode {
        // Greets with "Asterisk Call Manager/5.0.1" CR LF and answers each
        // action: Login with "Response: Success", Ping with "Ping: Pong", any
        // other with "Response: Error".
        kAmi,
        // Accepts and records, but sends nothing unless Send is called.
        kSilent,
        // Accepts and neither reads nor sends: the client's writes pile up in
        // the socket buffers until they stall.
        kDeaf,
    };

    explicit LoopbackAmiServer(Mode mode = Mode::kAmi);
    ~LoopbackAmiServer();

    LoopbackAmiServer(const LoopbackAmiServer&) = delete;
    LoopbackAmiServer& operator=(const LoopbackAmiServer&) = delete;

    std::uint16_t port() const;

    // Applies to connections accepted from now on.
    void SetMode(Mode mode);

    // Connections accepted so far, and those of them still open.
    std::size_t Accepted() const;
    std::size_t OpenConnections() const;

    // Everything received so far on connection `index`; empty when there is
    // no such connection yet.
    std::string Received(std::size_t index) const;

    // Writes the bytes to every open connection.
    void Send(std::string_view bytes);

    // Closes every open connection: an orderly close (FIN), or with `reset` a
    // connection reset (RST).
    void Drop(bool reset = false);

    // Stops listening and closes every connection; connects are then refused.
    void Stop();

    // Listens again on the same port (nothing when listening already). Throws
    // when the port cannot be had.
    void Restart();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace daduzo::testing
