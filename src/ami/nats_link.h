#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/platform.h"

namespace daduzo {

// The desktop's link to the NATS broker that daduzo-bridge publishes the AMI
// events to: the same news as TelnetAMI, so the data module treats both alike.
//
// Connect, SetSubjects and Close may be called from any thread and return at
// once; the connect itself (name lookup, TCP, the broker's user check, the
// subscriptions) runs on a worker thread of the link. After Connect exactly
// one of `connected`, `connect_failed` and `refused` is told. After
// `connected`, `received` for every event in the order the bridge published
// it, and `status` for each of the bridge's own messages (bridge_status.h).
// When the broker goes away or stops answering its pings, `disconnected`: the
// client library then reconnects by itself, to any node of the cluster (the
// configured ones and those the broker announces), and tells `reconnected`
// with the subscriptions restored; should it give up (the broker refusing the
// user again), `refused` or `lost` ends the connection. A subscription the
// broker refuses (the user may not read that subject) is told as `denied`;
// the others go on. Handlers run on the client library's threads; nothing is
// told about a connection after Close or a new Connect.
//
// An event the bridge published under several of our subjects arrives once
// per subject; the bridge numbers its events and only the first copy is told.
class NatsLink final : public LinkState {
  public:
    struct Handlers {
        std::function<void(std::uint64_t session)> connected;
        std::function<void(std::uint64_t session, const std::string& reason)> connect_failed;
        std::function<void(std::uint64_t session, const std::string& reason)> refused;
        // The event's AMI text with its blank line, ready for the framer.
        std::function<void(std::uint64_t session, std::string block)> received;
        std::function<void(std::uint64_t session, const std::string& reason)> lost;
        std::function<void(std::uint64_t session, const std::string& reason)> denied;
        std::function<void(std::uint64_t session, const std::string& reason)> disconnected;
        std::function<void(std::uint64_t session)> reconnected;
        // The bridge's run (its Daduzo-Bridge header) and the message body.
        std::function<void(std::uint64_t session, const std::string& run, std::string body)> status;
    };

    explicit NatsLink(Handlers handlers);
    ~NatsLink() override;  // closes the connection and joins the worker

    NatsLink(const NatsLink&) = delete;
    NatsLink& operator=(const NatsLink&) = delete;

    // Settings, read by the next Connect. The URL may list several servers
    // (nats_client.h); a wrong one is told as a failed connect.
    void SetUrl(std::string url);
    void SetUser(std::string user, std::string password);
    // Bounds the connect; the broker is pinged at `ping_period` and the link
    // is lost after two unanswered pings.
    void SetTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds ping_period);
    const std::string& Url() const { return url_; }

    // The subjects to read; applied to the open connection at once (new ones
    // subscribed before old ones are dropped, so nothing falls in between).
    void SetSubjects(std::vector<std::string> subjects);

    void Connect();
    // The broker link (not Asterisk's, which the bridge tells) is up.
    bool connected() const override { return connected_.load(); }
    // A connect, or the library's reconnection, is under way.
    bool connecting() const { return connecting_.load() || reconnecting_.load(); }
    // The server the link is connected to (a cluster has several); any thread.
    std::string ConnectedUrl() const;
    std::uint64_t Session() const { return session_.load(); }
    void Close();

    // Called by the client library's callbacks (through a registry, as a late
    // callback may outlive the connection it was made for).
    struct Connection;
    void Deliver(Connection& c, std::string_view subject, const char* data, int length,
                 const char* boot, const char* seq);
    void Disconnected(Connection& c, const std::string& reason);
    void Reconnected(Connection& c, const std::string& url);
    void Closed(Connection& c, bool refused, const std::string& reason);
    void Denied(Connection& c, const std::string& reason);

  private:
    void Post(std::function<void()> task);
    void Run();
    void DoConnect(std::uint64_t session);
    void DoSubscribe(Connection& c, const std::vector<std::string>& subjects);
    void DoClose();

    Handlers handlers_;
    std::string url_;
    std::string user_;
    std::string password_;
    std::chrono::milliseconds connect_timeout_{1000};
    std::chrono::milliseconds ping_period_{10000};

    std::mutex subjects_mutex_;
    std::vector<std::string> subjects_;

    std::atomic<bool> connected_{false};
    std::atomic<bool> connecting_{false};
    std::atomic<bool> reconnecting_{false};
    mutable std::mutex url_mutex_;
    std::string connected_url_;
    std::atomic<std::uint64_t> session_{0};

    // Worker thread state.
    std::shared_ptr<Connection> current_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace daduzo
