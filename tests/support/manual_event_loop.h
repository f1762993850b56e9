#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/event_loop.h"

namespace daduzo {

class ManualClock final : public Clock {
  public:
    // Starts at a fixed, arbitrary instant so that tests are repeatable.
    ManualClock();
    TimePoint now() const override;
    void set(TimePoint t);
    void advance(std::chrono::milliseconds d);

    // The thread was busy for d: the clock jumps, then each timer that fell
    // due fires once (overdue ticks are not queued), before anything posted
    // meanwhile runs. Posted functions are left for the caller to run.
    void busy(std::chrono::milliseconds d);

  private:
    mutable std::mutex mutex_;
    TimePoint now_;
};

// An event loop driven by the test. Time moves only through advance(); posted
// functions run only through run_posted(), advance() or wait_until(). The
// thread that drives it plays the user-interface thread.
//
// An exception that escapes a tick or a posted function is caught, as the
// toolkit's standard error report would, and its text kept in errors().
class ManualEventLoop final : public EventLoop {
  public:
    ManualEventLoop();
    ~ManualEventLoop() override;

    void post(std::function<void()> fn) override;
    std::unique_ptr<Timer> make_timer(std::chrono::milliseconds period,
                                      std::function<void()> on_tick) override;
    const Clock& clock() const override { return clock_; }
    ManualClock& manual_clock() { return clock_; }

    // Runs everything posted so far, and whatever that posts in turn.
    // Returns how many functions ran.
    int run_posted();

    // Moves the clock forward by d, firing every due tick in time order (timers
    // due at the same instant fire in creation order) and running posted
    // functions before and after each tick.
    void advance(std::chrono::milliseconds d);

    // The thread was busy for d: the clock jumps, then each timer that fell
    // due fires once (overdue ticks are not queued), before anything posted
    // meanwhile runs. Posted functions are left for the caller to run.
    void busy(std::chrono::milliseconds d);

    // Runs posted functions as they arrive from other threads until pred()
    // holds or the real-time limit passes. For integration tests with real
    // sockets. Returns pred().
    bool wait_until(const std::function<bool()>& pred,
                    std::chrono::milliseconds limit = std::chrono::seconds(5));

    const std::vector<std::string>& errors() const { return errors_; }
    void clear_errors() { errors_.clear(); }

  private:
    class ManualTimer;
    friend class ManualTimer;

    void run_guarded(const std::function<void()>& fn);
    void unregister(ManualTimer* t);

    ManualClock clock_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> posted_;
    std::vector<ManualTimer*> timers_;
    std::vector<std::string> errors_;
};

}  // namespace daduzo
