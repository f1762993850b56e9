#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct __natsConnection;

namespace daduzo {

// daduzo-bridge's connection to the broker. Once connected, the client library
// keeps reconnecting for as long as the bridge runs, to any server of the list
// or of the cluster, and holds what is published meanwhile in its reconnect
// buffer (64 MiB), sent as soon as a server takes it again.
//
// Each event goes out once per subject, its AMI text as the body, with the
// headers Daduzo-Bridge (this run's id) and Daduzo-Seq (the event's number in
// this run, from 1): a desktop that reads the event under two subjects keeps
// one copy, and a new run is told from an old one by its id.
class NatsPublisher {
  public:
    struct Options {
        using News = std::function<void(const std::string&)>;
        Options(std::string url, std::string user = {}, std::string password = {}, News log = {},
                News closed = {})
            : url(std::move(url)),
              user(std::move(user)),
              password(std::move(password)),
              log(std::move(log)),
              closed(std::move(closed)) {}

        std::string url;  // one server or several, comma-separated (nats_client.h)
        std::string user;
        std::string password;
        News log;  // each change of the link, in words; any thread
        // The library gave up the connection (the broker refused the user
        // while it reconnected); Connect may be tried again. Any thread.
        News closed;
        std::chrono::milliseconds timeout{1000};  // each server's connect
    };

    // Checks the address (std::invalid_argument naming the wrong one); does
    // not connect.
    explicit NatsPublisher(Options options);
    ~NatsPublisher();  // flushes what it can (300 ms) and closes

    NatsPublisher(const NatsPublisher&) = delete;
    NatsPublisher& operator=(const NatsPublisher&) = delete;

    enum class Outcome {
        kConnected,
        kRetrying,  // no server took it yet: the library goes on trying by itself
        kRefused,   // the broker refused the user: nothing more is tried
    };
    // Closes a connection the library gave up, then tries each server once,
    // waiting for the answer (at most the time-out per server); `reason` says
    // why it did not connect.
    Outcome Connect(std::string* reason = nullptr);

    // These two on one thread at a time. False when the library refused it
    // (buffer full, connection closed or never made).
    bool Publish(const std::vector<std::string>& subjects, std::string_view body);
    // One message under `subject`, with the run's header and no number.
    bool PublishNews(const std::string& subject, std::string_view body);

    // Any thread.
    bool connected() const;
    // Connected at least once since it was made.
    bool EverConnected() const;
    std::string ConnectedUrl() const;
    const std::string& BootId() const { return boot_; }
    std::uint64_t Published() const { return seq_.load(); }

    // What the client library's callbacks reach, through a registry: a late
    // callback may outlive the publisher.
    struct Callbacks;

  private:
    __natsConnection* Open(bool retry, int* status, std::string* reason);
    bool Send(const std::string& subject, std::string_view body, const char* seq);
    void Drop();

    Options options_;
    std::vector<std::string> servers_;
    std::string boot_;
    std::uintptr_t log_id_ = 0;  // how the library's callbacks find us
    std::shared_ptr<Callbacks> callbacks_;
    std::atomic<std::uint64_t> seq_{0};
    // Written on the publishing thread only, under the mutex; read elsewhere under it.
    mutable std::mutex nc_mutex_;
    __natsConnection* nc_ = nullptr;
};

}  // namespace daduzo
