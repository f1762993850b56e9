#pragma once

#include <asio.hpp>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "call_centre.h"
#include "sim_random.h"

// What keeps the simulated centre alive without anyone driving it: the model's
// one-second tick, callers arriving at random intervals, and background AMI
// events that concern none of the agents (a real server is never quiet).
// Lives on the io_context's thread; every method must be called there.
namespace daduzo::sim {

class Traffic {
  public:
    Traffic(asio::io_context& io, CallCentre& centre, SimRandom& random, EventSink noise_sink);

    void Start();
    void Stop();

    // A new caller every min..max seconds; 0 and 0 stop the callers.
    void SetCallInterval(int min_seconds, int max_seconds);
    // Background events per second, 0 for none.
    void SetNoiseRate(double per_second);
    double noise_rate() const { return noise_rate_; }
    unsigned long long noise_sent() const { return noise_seq_; }
    std::pair<int, int> call_interval() const { return {min_interval_, max_interval_}; }

    // A caller with a random number, on `queue` or a random queue, through the
    // queue's first DAC (or `dac`), staying a random time.
    Outcome OfferRandomCall(std::optional<std::string> queue = std::nullopt,
                            std::optional<std::string> number = std::nullopt,
                            std::optional<std::string> dac = std::nullopt, int duration = 0);

  private:
    void ScheduleTick();
    void ScheduleCall();
    void ScheduleNoise();
    void AwaitNoise();
    AmiMessage NoiseEvent();

    CallCentre& centre_;
    SimRandom& random_;
    EventSink noise_sink_;
    asio::steady_timer tick_timer_;
    asio::steady_timer call_timer_;
    asio::steady_timer noise_timer_;
    int min_interval_ = 20;
    int max_interval_ = 40;
    double noise_rate_ = 0;
    double noise_credit_ = 0;
    unsigned long long noise_seq_ = 0;
    bool running_ = false;
};

}  // namespace daduzo::sim
