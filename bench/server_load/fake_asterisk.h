#pragma once

#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

// The Asterisk side of the server benchmark: one AMI session (the server's),
// answered as Asterisk 23 answers it, for a centre of N agents logged in and
// idle at extensions 2000.. (agents 1000..), and calls offered to them at a
// rate (arriving at random): each waits in the queue and rings, is answered
// after a time between none and twice `wait` and hung up after
// `call_seconds`, with the events Asterisk sends for it (the captured day's,
// pared to those of the call class and the agent and queue events).
//
// Runs on a thread of its own. `updates` is told every DaduzoUpdate the
// server raises (its Header1), from that thread.
class FakeAsterisk {
  public:
    struct Options {
        int agents = 1000;
        double calls_per_second = 1.0;
        int call_seconds = 30;
        // How long a caller waits in the queue before an agent answers.
        std::chrono::milliseconds wait{200};
        std::function<void(const std::string& header1)> updates;
    };
    explicit FakeAsterisk(Options options);
    ~FakeAsterisk();

    std::uint16_t port() const { return port_; }
    // Starts offering calls (once the server has read the state).
    void StartCalls();
    std::uint64_t events() const { return events_.load(); }

  private:
    struct Call;
    void Accept();
    void Read();
    void Handle(const std::string& action);
    void Send(std::string text);
    void Reply(const std::string& id, const std::string& body);
    void List(const std::string& id, const std::string& name,
              const std::vector<std::string>& items);
    void OfferNext();
    void Offer(int agent);
    void Answer(std::shared_ptr<Call> call);
    void HangUp(std::shared_ptr<Call> call);
    void After(std::chrono::milliseconds delay, std::function<void()> fn);

    Options o_;
    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_;
    std::shared_ptr<asio::ip::tcp::socket> socket_;
    std::string in_;
    std::uint16_t port_ = 0;
    std::vector<bool> busy_;
    int waiting_ = 0;
    int sequence_ = 100;
    std::mt19937 random_{7};
    bool calling_ = false;
    std::atomic<std::uint64_t> events_{0};
    std::thread thread_;
};
