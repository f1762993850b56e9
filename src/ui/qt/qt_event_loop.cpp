/*
 * Adapts the core's event loop to Qt: posted functions become queued calls on a private context
 * object, and each timer wraps a QTimer that calls its tick function. Both paths run through
 * RunGuarded, so an exception from a tick or a posted function reaches the error report instead of
 * escaping into Qt's event loop.
 */
#include "ui/qt/qt_event_loop.h"

#include <QMetaObject>
#include <QTimer>
#include <exception>

namespace daduzo {

void RunGuarded(ErrorReport& errors, const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        errors.ReportError(e.what());
    } catch (...) {
        errors.ReportError("Erro desconhecido.");
    }
}

namespace {

class QtTimer final : public Timer {
  public:
    QtTimer(ErrorReport& errors, std::chrono::milliseconds period, std::function<void()> on_tick)
        : on_tick_(std::move(on_tick)) {
        timer_.setInterval(period);
        QObject::connect(&timer_, &QTimer::timeout,
                         [this, &errors] { RunGuarded(errors, on_tick_); });
    }
    void start() override {
        // QTimer::start on a running timer restarts its period, so this check keeps repeated
        // start() calls from pushing the next tick back.
        if (!timer_.isActive()) timer_.start();
    }
    bool running() const override { return timer_.isActive(); }

  private:
    std::function<void()> on_tick_;
    QTimer timer_;
};

}  // namespace

QtEventLoop::QtEventLoop(ErrorReport& errors)
    : errors_(errors), context_(std::make_unique<QObject>()) {}

QtEventLoop::~QtEventLoop() = default;

void QtEventLoop::post(std::function<void()> fn) {
    // With a queued connection, fn never runs inside post(); it runs later, from the event loop of
    // the context object's thread.
    QMetaObject::invokeMethod(
        context_.get(), [this, fn = std::move(fn)] { RunGuarded(errors_, fn); },
        Qt::QueuedConnection);
}

std::unique_ptr<Timer> QtEventLoop::make_timer(std::chrono::milliseconds period,
                                               std::function<void()> on_tick) {
    return std::make_unique<QtTimer>(errors_, period, std::move(on_tick));
}

}  // namespace daduzo
