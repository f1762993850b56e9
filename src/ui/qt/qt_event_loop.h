#pragma once

#include <QObject>
#include <functional>
#include <memory>

#include "core/event_loop.h"
#include "core/platform.h"

namespace daduzo {

// Runs fn and hands any exception that escapes it to the error report, as the
// toolkit's standard error report would: the program goes on.
void RunGuarded(ErrorReport& errors, const std::function<void()>& fn);

// The core's event loop on Qt's: a QTimer per Timer, posted functions as
// queued calls. Every tick and posted function runs guarded. Create and
// destroy it on the user-interface thread; post() may be called from any.
class QtEventLoop final : public EventLoop {
  public:
    explicit QtEventLoop(ErrorReport& errors);
    ~QtEventLoop() override;

    void post(std::function<void()> fn) override;
    std::unique_ptr<Timer> make_timer(std::chrono::milliseconds period,
                                      std::function<void()> on_tick) override;
    const Clock& clock() const override { return clock_; }

  private:
    ErrorReport& errors_;
    SystemClock clock_;
    // Posted calls target this object, so none runs once the loop is gone.
    std::unique_ptr<QObject> context_;
};

}  // namespace daduzo
