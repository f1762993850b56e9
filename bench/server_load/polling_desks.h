#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// N desks polling daduzo-server as the desk does: the waiting calls every 5 s
// (the desks' timers spread over the period), and on the server's update
// event the status at once (rule 1) and again 500 ms later (the refresh the
// same change's AMI events request), or every desk's waiting calls at once
// (rule 2, Header1 "fila"). Requests go over `clients` threads, each on a new
// connection as the desk makes it; each one's time is kept per script.
//
// Thread-safe.
class PollingDesks {
  public:
    PollingDesks(std::string host, std::uint16_t port, int desks, int clients);
    ~PollingDesks();

    // The server's update event, as every desk's AMI session would see it.
    void Update(const std::string& header1);
    // Forgets the times so far (after the warm-up).
    void Reset();
    // Milliseconds per request, by script.
    std::map<std::string, std::vector<double>> Times() const;
    std::uint64_t Failures() const;

  private:
    using Clock = std::chrono::steady_clock;
    struct Request {
        Clock::time_point due;
        std::string script;  // "cxGetPendencia.php", "cxGetAtendInfo.php"
        std::string query;
    };
    void Add(Request r);
    void Timers();
    void Client();

    std::string host_;
    std::uint16_t port_;
    int desks_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Request> queue_;
    std::vector<Request> later_;
    std::map<std::string, std::vector<double>> times_;
    std::uint64_t failures_ = 0;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};
