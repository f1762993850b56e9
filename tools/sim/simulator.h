#pragma once

#include <asio.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>

#include "ami_server.h"
#include "call_centre.h"
#include "sim_random.h"
#include "traffic.h"
#include "web_service.h"

namespace httplib {
class Server;
}

// The whole simulated call centre in one object: model, AMI server, web
// service and traffic, for the daduzo-sim program and for tests, which start
// it on ephemeral ports (port 0) and read the ports back.
//
// Threads: one thread owns the model, the AMI server and the traffic (an
// io_context); the HTTP server's threads hand each request to it and wait.
// Start, Stop and the accessors are for the thread that owns the Simulator.
namespace daduzo::sim {

struct SimOptions {
    std::string address = "127.0.0.1";
    unsigned short ami_port = 5038;
    unsigned short http_port = 80;
    std::optional<std::uint64_t> seed;  // none: a random one, reported by seed()
    int call_min_seconds = 20;          // 0 and 0: no generated callers
    int call_max_seconds = 40;
    double events_per_second = 0;
    std::string config_path;  // empty: the built-in call centre
    Timings timings;
    bool verbose = false;           // each request and its answer on stderr
    bool timestamp_events = false;  // "Timestamp: <epoch s>.<us>" on every event
};

class Simulator : private SimControl {
  public:
    // Reads the configuration; throws std::runtime_error naming what is wrong.
    explicit Simulator(SimOptions options);
    ~Simulator() override;
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Binds both ports and starts serving. Throws std::runtime_error with a
    // message that says what to do (a port taken, a port below 1024).
    void Start();
    void Stop();

    unsigned short ami_port() const { return ami_port_; }
    unsigned short http_port() const { return http_port_; }
    std::uint64_t seed() const { return seed_; }
    const SimConfig& config() const { return config_; }

    // Runs `f` with the model on the simulator's thread and returns its result.
    template <class F>
    auto Run(F f) -> std::invoke_result_t<F, CallCentre&> {
        using R = std::invoke_result_t<F, CallCentre&>;
        auto result = Post<R>([this, f = std::move(f)]() mutable { return f(*centre_); });
        if (!result) throw std::runtime_error("the simulator did not answer");
        if constexpr (!std::is_void_v<R>) return std::move(*result);
    }

  private:
    // std::optional<void> is not allowed, so void jobs report a bool.
    template <class R>
    using Posted = std::optional<std::conditional_t<std::is_void_v<R>, bool, R>>;

    template <class R>
    Posted<R> Post(std::function<R()> job) {
        auto task = std::make_shared<std::packaged_task<R()>>(std::move(job));
        auto future = task->get_future();
        asio::post(io_, [task] { (*task)(); });
        if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return {};
        try {
            if constexpr (std::is_void_v<R>) {
                future.get();
                return true;
            } else {
                return future.get();
            }
        } catch (const std::future_error&) {
            return {};  // the simulator stopped before running it
        }
    }

    // SimControl, on the simulator's thread.
    CallCentre& centre() override { return *centre_; }
    Traffic& traffic() override { return *traffic_; }
    void TakeAmiDown(int seconds) override;
    SimStats Stats() const override;
    void CountScript(const std::string& name);
    void ReopenAmi();

    void BindHttp();
    void Route();

    SimOptions options_;
    SimConfig config_;
    std::uint64_t seed_;
    SimRandom random_;
    asio::io_context io_;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_;
    AmiServer ami_;
    std::unique_ptr<CallCentre> centre_;
    std::unique_ptr<Traffic> traffic_;
    asio::steady_timer ami_reopen_timer_;
    std::unique_ptr<httplib::Server> http_;
    std::thread io_thread_;
    std::thread http_thread_;
    unsigned short ami_port_ = 0;
    unsigned short http_port_ = 0;
    bool running_ = false;
    SimStats stats_;  // the simulator's thread only
};

}  // namespace daduzo::sim
