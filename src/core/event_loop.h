#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "core/clock.h"

namespace daduzo {

// A periodic timer whose ticks run on the user-interface thread, one at a
// time. Overdue ticks are not queued: a busy thread loses them.
class Timer {
  public:
    virtual ~Timer() = default;
    // Starts the period. Starting a running timer changes nothing (its rhythm
    // is kept).
    virtual void start() = 0;
    virtual bool running() const = 0;
};

// What the core needs of its host: the user-interface thread's queue, its
// timers and its clock. The Qt shell implements it with QTimer and queued
// calls; tests use ManualEventLoop.
class EventLoop {
  public:
    virtual ~EventLoop() = default;

    // Thread-safe. Runs fn later on the user-interface thread; functions posted
    // from one thread run in the order they were posted.
    virtual void post(std::function<void()> fn) = 0;

    // User-interface thread only. The timer is created stopped; on_tick runs on
    // the user-interface thread every period once started. The timer must not
    // outlive the loop.
    virtual std::unique_ptr<Timer> make_timer(std::chrono::milliseconds period,
                                              std::function<void()> on_tick) = 0;

    virtual const Clock& clock() const = 0;
};

}  // namespace daduzo
