#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct __natsConnection;

namespace daduzo {

// daduzo-bridge's connection to the broker. The client library keeps
// reconnecting for as long as the bridge runs (the first connect included) and
// holds what is published meanwhile in its reconnect buffer, so a broker
// restart loses nothing the buffer can hold.
//
// Each event goes out once per subject, its AMI text as the body, with the
// headers Daduzo-Bridge (this run's id) and Daduzo-Seq (the event's number in
// this run, from 1): a desktop that reads the event under two subjects keeps
// one copy, and a new run is told from an old one by its id.
class NatsPublisher {
  public:
    struct Options {
        std::string url;  // "nats://host:4222", or several, comma-separated
        std::string user;
        std::string password;
        std::function<void(const std::string& news)> log;  // any thread
    };

    explicit NatsPublisher(Options options);
    ~NatsPublisher();  // flushes what it can (1 s) and closes

    NatsPublisher(const NatsPublisher&) = delete;
    NatsPublisher& operator=(const NatsPublisher&) = delete;

    // One thread at a time. False when the library refused it (buffer full,
    // connection closed).
    bool Publish(const std::vector<std::string>& subjects, std::string_view body);

    bool connected() const;
    const std::string& BootId() const { return boot_; }
    std::uint64_t Published() const { return seq_.load(); }

  private:
    Options options_;
    __natsConnection* nc_ = nullptr;
    std::string boot_;
    std::uintptr_t log_id_ = 0;  // how the library's callbacks find the log
    std::atomic<std::uint64_t> seq_{0};
};

}  // namespace daduzo
