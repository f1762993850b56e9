#include "sim_random.h"

#include <array>

namespace daduzo::sim {

int SimRandom::Between(int lo, int hi) {
    if (hi <= lo) return lo;
    return std::uniform_int_distribution<int>(lo, hi)(engine_);
}

std::string SimRandom::BrazilianNumber() {
    // Area codes of the larger cities, so numbers look familiar.
    static constexpr std::array<const char*, 10> kAreaCodes = {"11", "21", "31", "41", "47",
                                                               "51", "61", "71", "81", "85"};
    std::string number = kAreaCodes[static_cast<std::size_t>(Between(0, kAreaCodes.size() - 1))];
    const bool mobile = Between(0, 2) != 0;
    number += mobile ? '9' : static_cast<char>('0' + Between(2, 5));
    const int rest = mobile ? 8 : 7;
    // A mobile's first digit after the 9 is never 0.
    number += static_cast<char>('0' + Between(mobile ? 6 : 0, 9));
    for (int i = 1; i < rest; ++i) number += static_cast<char>('0' + Between(0, 9));
    return number;
}

}  // namespace daduzo::sim
