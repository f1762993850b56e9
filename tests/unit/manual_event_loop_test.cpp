#include "support/manual_event_loop.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace daduzo {
namespace {

using std::chrono::milliseconds;

TEST(ManualEventLoop, TimersTickInTimeOrderAndStartDoesNotRestart) {
    ManualEventLoop loop;
    std::vector<std::string> ticks;
    auto fast = loop.make_timer(milliseconds(100), [&] { ticks.push_back("fast"); });
    auto slow = loop.make_timer(milliseconds(250), [&] { ticks.push_back("slow"); });
    fast->start();
    slow->start();
    loop.advance(milliseconds(150));
    fast->start();  // already running: the rhythm stays
    loop.advance(milliseconds(150));
    EXPECT_EQ(ticks, (std::vector<std::string>{"fast", "fast", "slow", "fast"}));
}

TEST(ManualEventLoop, PostsFromOtherThreadsRunInOrder) {
    ManualEventLoop loop;
    std::vector<int> seen;
    std::thread t([&] {
        for (int i = 0; i < 100; ++i) loop.post([&seen, i] { seen.push_back(i); });
    });
    EXPECT_TRUE(loop.wait_until([&] { return seen.size() == 100; }));
    t.join();
    for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
}

TEST(ManualEventLoop, AnErrorInATickIsReportedAndTheTimerGoesOn) {
    ManualEventLoop loop;
    int n = 0;
    auto timer = loop.make_timer(milliseconds(10), [&] {
        ++n;
        throw std::runtime_error("boom");
    });
    timer->start();
    loop.advance(milliseconds(30));
    EXPECT_EQ(n, 3);
    EXPECT_EQ(loop.errors(), (std::vector<std::string>{"boom", "boom", "boom"}));
}

}  // namespace
}  // namespace daduzo
