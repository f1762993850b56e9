#pragma once

#include <asio/io_context.hpp>
#include <chrono>
#include <functional>
#include <memory>

#include "core/event_loop.h"

namespace daduzo {

// The event loop of a program without windows (daduzo-bridge): posted
// functions and timer ticks run one at a time on the thread that calls Run.
class AsioEventLoop final : public EventLoop {
  public:
    AsioEventLoop();
    ~AsioEventLoop() override;

    void post(std::function<void()> fn) override;
    std::unique_ptr<Timer> make_timer(std::chrono::milliseconds period,
                                      std::function<void()> on_tick) override;
    const Clock& clock() const override { return clock_; }

    // Runs until Stop; thread-safe Stop.
    void Run();
    void Stop();

  private:
    asio::io_context io_;
    SystemClock clock_;
};

}  // namespace daduzo
