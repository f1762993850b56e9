#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

namespace daduzo {

// Which of a bridge run's numbered events a desktop has already handled: an
// event published under several of its subjects arrives once per subject,
// and copies need not arrive in order. Remembers the last kWindow numbers
// below the newest one seen.
class SeenEvents {
  public:
    static constexpr std::uint64_t kWindow = 4096;

    // True the first time the run's number `n` is offered; false for a copy,
    // and for a number so far behind the newest that it cannot be told apart.
    // A new run starts afresh.
    bool First(std::string_view run, std::uint64_t n) {
        if (run != run_) {
            run_ = run;
            newest_ = 0;
            seen_.reset();
        }
        if (n > newest_) {
            if (n - newest_ >= kWindow) {
                seen_.reset();
            } else {
                for (std::uint64_t k = newest_ + 1; k < n; ++k) seen_.reset(k % kWindow);
            }
            newest_ = n;
            seen_.set(n % kWindow);
            return true;
        }
        if (newest_ - n >= kWindow || seen_.test(n % kWindow)) return false;
        seen_.set(n % kWindow);
        return true;
    }

  private:
    std::string run_;
    std::uint64_t newest_ = 0;
    std::bitset<kWindow> seen_;
};

}  // namespace daduzo
