#pragma once

#include <httplib.h>

#include <asio.hpp>
#include <chrono>
#include <string>

#include "simulator.h"

// A plain blocking AMI client for the tests: every read gives up after a few
// seconds, so a missing message fails the test instead of hanging it.
namespace daduzo::sim::testing {

// A simulator on free ports, with a fixed seed and no generated callers.
inline SimOptions TestOptions() {
    SimOptions o;
    o.ami_port = 0;
    o.http_port = 0;
    o.seed = 1;
    o.call_min_seconds = o.call_max_seconds = 0;
    return o;
}

// One GET on the simulator's web port, giving up after a few seconds.
inline httplib::Result WebGet(const Simulator& sim, const std::string& path) {
    httplib::Client http("127.0.0.1", sim.http_port());
    http.set_read_timeout(5, 0);
    return http.Get(path.c_str());
}

class AmiTestClient {
  public:
    explicit AmiTestClient(unsigned short port) : socket_(io_) {
        socket_.connect({asio::ip::make_address("127.0.0.1"), port});
        const timeval limit{5, 0};
        setsockopt(socket_.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }

    void Send(const std::string& text) { asio::write(socket_, asio::buffer(text)); }

    // Up to and including the next CR LF; empty at end of stream or time-out.
    std::string ReadLine() { return ReadUntil("\r\n"); }

    // The next message, blank line included; empty at end of stream or time-out.
    std::string ReadMessage() { return ReadUntil("\r\n\r\n"); }

    // Skips messages until one contains `needle`; empty if none came.
    std::string WaitFor(const std::string& needle) {
        for (;;) {
            std::string m = ReadMessage();
            if (m.empty() || m.find(needle) != std::string::npos) return m;
        }
    }

    void Login(const std::string& extra = "", const std::string& user = "daduzo",
               const std::string& secret = "daduzo-sim") {
        ReadLine();  // greeting
        Send("Action: Login\r\nUsername: " + user + "\r\nSecret: " + secret + "\r\n" + extra +
             "\r\n");
        ReadMessage();
    }

    // Reads what is still on its way; true when the server then closed.
    bool Closed() {
        char c[512];
        asio::error_code ec;
        while (!ec) socket_.read_some(asio::buffer(c), ec);
        return ec == asio::error::eof || ec == asio::error::connection_reset;
    }

  private:
    std::string ReadUntil(const std::string& end) {
        asio::error_code ec;
        const std::size_t n = asio::read_until(socket_, asio::dynamic_buffer(pending_), end, ec);
        if (ec) return {};
        std::string out = pending_.substr(0, n);
        pending_.erase(0, n);
        return out;
    }

    asio::io_context io_;
    asio::ip::tcp::socket socket_;
    std::string pending_;
};

}  // namespace daduzo::sim::testing
