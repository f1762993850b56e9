#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace daduzo {

struct AmiHealth;

// daduzo-bridge: one AMI session for the whole call centre, each event
// published once to the NATS broker under the subjects of the values the
// desktops' rules look at (ami_subjects.h), and the session's own state
// published at each change and as a heartbeat (bridge_status.h), so that every
// desk shows Asterisk's state as a direct desk does.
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
        std::string nats_url = "nats://127.0.0.1:4222";  // one or several, comma-separated
        std::string nats_user;
        std::string nats_password;
        // Each change of either link, one line; any thread.
        std::function<void(const std::string& line)> log;
        // A fault of the set-up: the broker or Asterisk refusing the bridge's
        // user before it ever worked in this run. Told instead of logged; the
        // bridge goes on retrying at growing intervals until stopped.
        std::function<void(const std::string& line)> fatal;
        // How often the AMI session's state goes out when it does not change.
        std::chrono::milliseconds heartbeat{2000};
    };

    // Starts the bridge's thread, where both links connect and retry; returns
    // at once. Throws std::invalid_argument for a broker address that is none.
    explicit Bridge(Options options);
    // Tells the desks that it stops, sends what the broker link holds (for at
    // most 300 ms) and ends both links.
    ~Bridge();

    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    // Any thread.
    bool AmiUp() const { return ami_up_.load(); }
    bool BrokerUp() const;
    std::string BrokerUrl() const;
    std::uint64_t Published() const;

  private:
    struct Graph;
    void Run();
    void ConnectBroker();
    void AmiChanged(const AmiHealth& health);
    void PublishStatus();
    void Log(const std::string& line) const;

    Options options_;
    std::atomic<bool> ami_up_{false};
    std::unique_ptr<Graph> g_;
    std::thread thread_;
};

}  // namespace daduzo
