/*
 * Implements an event loop and clock driven by the test. Posted functions queue under a mutex and
 * run only when the test drives the loop, and timers fire only as the manual clock is moved
 * forward. Each timer registers its raw pointer with the loop on creation and removes it in its
 * destructor, so the timer scans never see a destroyed timer. Exceptions from ticks and posted
 * functions are caught, and their text is kept in errors_.
 */
#include "support/manual_event_loop.h"

#include <algorithm>
#include <exception>

namespace daduzo {

ManualClock::ManualClock()
    : now_(std::chrono::sys_days{std::chrono::year{2026} / 3 / 2} + std::chrono::hours{9}) {}

TimePoint ManualClock::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

void ManualClock::set(TimePoint t) {
    std::lock_guard lock(mutex_);
    now_ = t;
}

void ManualClock::advance(std::chrono::milliseconds d) {
    std::lock_guard lock(mutex_);
    now_ += d;
}

class ManualEventLoop::ManualTimer final : public Timer {
  public:
    ManualTimer(ManualEventLoop& loop, std::chrono::milliseconds period,
                std::function<void()> on_tick)
        : loop_(loop), period_(period), on_tick_(std::move(on_tick)) {}
    ~ManualTimer() override { loop_.unregister(this); }

    void start() override {
        // A second start keeps the current due time. The first tick comes one period after start.
        if (running_) return;
        running_ = true;
        due_ = loop_.clock_.now() + period_;
    }
    bool running() const override { return running_; }

    ManualEventLoop& loop_;
    std::chrono::milliseconds period_;
    std::function<void()> on_tick_;
    bool running_ = false;
    TimePoint due_{};
};

ManualEventLoop::ManualEventLoop() = default;

ManualEventLoop::~ManualEventLoop() = default;

void ManualEventLoop::post(std::function<void()> fn) {
    {
        std::lock_guard lock(mutex_);
        posted_.push_back(std::move(fn));
    }
    // Wakes a wait_until that is sleeping until something is posted.
    cv_.notify_all();
}

std::unique_ptr<Timer> ManualEventLoop::make_timer(std::chrono::milliseconds period,
                                                   std::function<void()> on_tick) {
    auto timer = std::make_unique<ManualTimer>(*this, period, std::move(on_tick));
    timers_.push_back(timer.get());
    return timer;
}

void ManualEventLoop::unregister(ManualTimer* t) {
    timers_.erase(std::remove(timers_.begin(), timers_.end(), t), timers_.end());
}

void ManualEventLoop::run_guarded(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        errors_.emplace_back(e.what());
    } catch (...) {
        errors_.emplace_back("unknown error");
    }
}

int ManualEventLoop::run_posted() {
    int count = 0;
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard lock(mutex_);
            // Each function is taken out under the lock and run outside it, so it may post again.
            // Those new posts also run in this same call.
            if (posted_.empty()) return count;
            fn = std::move(posted_.front());
            posted_.pop_front();
        }
        run_guarded(fn);
        ++count;
    }
}

void ManualEventLoop::advance(std::chrono::milliseconds d) {
    const TimePoint target = clock_.now() + d;
    run_posted();
    for (;;) {
        ManualTimer* next = nullptr;
        for (ManualTimer* t : timers_) {
            // The strict < keeps the earliest-registered timer on ties, so timers due at the same
            // instant fire in creation order.
            if (t->running_ && t->due_ <= target && (!next || t->due_ < next->due_)) next = t;
        }
        if (!next) break;
        // The clock shows the tick's due time while the handler runs. For example, a 100 ms timer
        // under advance(250) fires at +100 and +200, and then the clock ends at +250.
        clock_.set(next->due_);
        next->due_ += next->period_;
        // The handler may destroy timers; copy what it needs first.
        auto tick = next->on_tick_;
        run_guarded(tick);
        run_posted();
    }
    clock_.set(target);
    run_posted();
}

void ManualEventLoop::busy(std::chrono::milliseconds d) {
    const TimePoint now = clock_.now() + d;
    clock_.set(now);
    std::vector<ManualTimer*> due;
    for (ManualTimer* t : timers_) {
        if (t->running_ && t->due_ <= now) due.push_back(t);
    }
    // Timers fire in order of due time. std::sort is not stable, so timers due at the same instant
    // have no fixed order here.
    std::sort(due.begin(), due.end(), [](auto* a, auto* b) { return a->due_ < b->due_; });
    for (ManualTimer* t : due) {
        while (t->due_ <= now) t->due_ += t->period_;
        auto tick = t->on_tick_;
        run_guarded(tick);
    }
}

bool ManualEventLoop::wait_until(const std::function<bool()>& pred,
                                 std::chrono::milliseconds limit) {
    // The limit is measured in real time, not on the manual clock.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        run_posted();
        if (pred()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // Short slices: pred may depend on other threads, not only on posts.
        std::unique_lock lock(mutex_);
        // Uses the same mutex that guards posted_, so a post cannot slip in between the check and
        // the wait. It waits at most 5 ms and wakes early when something is posted.
        cv_.wait_for(lock, std::chrono::milliseconds(5), [this] { return !posted_.empty(); });
    }
}

}  // namespace daduzo
