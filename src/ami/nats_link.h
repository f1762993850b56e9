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
// one of `connected`, `connect_failed` and `refused` is told; after
// `connected`, `received` for every event in the order the bridge published
// it and, when the broker goes away or stops answering its pings, one `lost`.
// A subscription the broker refuses (the user may not read that subject) is
// told as `denied`; the others go on. Handlers run on the
// client library's threads; nothing is told about a connection after Close or
// a new Connect.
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
    };

    explicit NatsLink(Handlers handlers);
    ~NatsLink() override;  // closes the connection and joins the worker

    NatsLink(const NatsLink&) = delete;
    NatsLink& operator=(const NatsLink&) = delete;

    // Settings, read by the next Connect.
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
    bool connected() const override { return connected_.load(); }
    bool connecting() const { return connecting_.load(); }
    std::uint64_t Session() const { return session_.load(); }
    void Close();

    // Called by the client library's callbacks (through a registry, as a late
    // callback may outlive the connection it was made for).
    struct Connection;
    void Deliver(Connection& c, const char* data, int length, const char* boot, const char* seq);
    void Dropped(Connection& c, const std::string& reason);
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
