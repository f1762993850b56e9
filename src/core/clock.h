#pragma once

#include <chrono>

namespace daduzo {

using TimePoint = std::chrono::system_clock::time_point;

// Source of "now" for everything in the core. The program uses the system
// clock; tests use ManualClock so that every period is exact.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
};

class SystemClock final : public Clock {
  public:
    TimePoint now() const override { return std::chrono::system_clock::now(); }
};

// Milliseconds between two instants, as the absolute difference truncated.
inline long long AbsMillisBetween(TimePoint a, TimePoint b) {
    auto d = std::chrono::duration_cast<std::chrono::milliseconds>(a > b ? a - b : b - a);
    return d.count();
}

}  // namespace daduzo
