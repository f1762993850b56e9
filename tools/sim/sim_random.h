#pragma once

#include <cstdint>
#include <random>
#include <string>

// The simulator's one source of chance, seeded so that a run can be repeated.
// Used by the model and the traffic generator on the simulator's thread only.
namespace daduzo::sim {

class SimRandom {
  public:
    explicit SimRandom(std::uint64_t seed) : engine_(seed) {}

    // A whole number in [lo, hi]; lo when hi < lo.
    int Between(int lo, int hi);
    // A Brazilian subscriber number with its area code: a mobile of 11 digits
    // (area code, 9, eight digits) or a landline of 10 (area code, 2-5, seven).
    std::string BrazilianNumber();

  private:
    std::mt19937_64 engine_;
};

}  // namespace daduzo::sim
