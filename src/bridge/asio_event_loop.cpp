/*
 * Runs posted functions and periodic timers on one asio io_context, on whichever thread calls Run.
 * Each timer keeps a schedule of absolute deadlines and re-arms itself after every tick, and a
 * shared alive flag held by its pending wait stops a tick from reaching a destroyed timer.
 */
#include "bridge/asio_event_loop.h"

#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

namespace daduzo {

namespace {

// Ticks every period from its start; a late tick does not queue the missed ones.
class AsioTimer final : public Timer {
  public:
    AsioTimer(asio::io_context& io, std::chrono::milliseconds period, std::function<void()> tick)
        : timer_(io), period_(period), tick_(std::move(tick)) {}
    // A wait that has already completed may still run its handler after this; the flag makes that
    // handler return without touching the freed timer.
    ~AsioTimer() override { *alive_ = false; }

    void start() override {
        // A second start while running would arm a second wait on the same timer, so it is
        // ignored.
        if (running_) return;
        running_ = true;
        next_ = std::chrono::steady_clock::now() + period_;
        Arm();
    }
    bool running() const override { return running_; }

  private:
    void Arm() {
        timer_.expires_at(next_);
        timer_.async_wait([this, alive = alive_](const std::error_code& ec) {
            if (ec || !*alive) return;
            const auto now = std::chrono::steady_clock::now();
            // Skips missed deadlines: with a 100 ms period, next_ at 1000 and now at 1250, next_
            // becomes 1100, 1200, then 1300, giving one tick now and the next at 1300.
            do next_ += period_;
            while (next_ <= now);
            // Armed before the tick runs, so the next deadline is already set while tick_ works.
            Arm();
            tick_();
        });
    }

    asio::steady_timer timer_;
    std::chrono::milliseconds period_;
    std::function<void()> tick_;
    std::chrono::steady_clock::time_point next_;
    bool running_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

AsioEventLoop::AsioEventLoop() = default;
AsioEventLoop::~AsioEventLoop() = default;

void AsioEventLoop::post(std::function<void()> fn) {
    asio::post(io_, std::move(fn));
}

std::unique_ptr<Timer> AsioEventLoop::make_timer(std::chrono::milliseconds period,
                                                 std::function<void()> on_tick) {
    return std::make_unique<AsioTimer>(io_, period, std::move(on_tick));
}

void AsioEventLoop::Run() {
    // Without the guard, run() would return as soon as no work was queued; with it, only Stop ends
    // Run.
    auto guard = asio::make_work_guard(io_);
    io_.run();
}

void AsioEventLoop::Stop() {
    io_.stop();
}

}  // namespace daduzo
