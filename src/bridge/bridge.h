#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace daduzo {

// daduzo-bridge: one AMI session for the whole call centre, each event
// published once to the NATS broker under the subjects of the values the
// desktops' rules look at (ami_subjects.h).
//
// The AMI session is the desktop's own data module: the same connect and
// login, refused logins retried at growing intervals, a ping every 10 s, the
// link dropped after 20 s of silence or on the server's Shutdown, a new
// attempt every 15 s, and the same framing. Only the rules are replaced, by
// the publishing.
class Bridge {
  public:
    struct Options {
        std::string ami_host = "127.0.0.1";
        std::uint16_t ami_port = 5038;
        std::string ami_user;
        std::string ami_secret;
        std::string nats_url = "nats://127.0.0.1:4222";
        std::string nats_user;
        std::string nats_password;
        // News of both links, one line each; any thread.
        std::function<void(const std::string& line)> log;
    };

    // Connects to the broker (retrying in the background) and starts the AMI
    // session on a thread of its own. Throws std::runtime_error for a broker
    // address or user the client library refuses outright.
    explicit Bridge(Options options);
    ~Bridge();  // ends the AMI session, flushes the broker link

    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    bool AmiUp() const { return ami_up_.load(); }
    bool BrokerUp() const;
    std::uint64_t Published() const;

  private:
    struct Graph;
    void Run();

    Options options_;
    std::atomic<bool> ami_up_{false};
    std::unique_ptr<Graph> g_;
    std::thread thread_;
};

}  // namespace daduzo
