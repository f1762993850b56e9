/*
 * Checks SeenEvents, which reports whether a (run, number) pair is offered for the first time.
 * Each row starts a new tracker and lists its offers in order, each with the answer First must
 * give.
 */
#include "ami/seen_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace daduzo {
namespace {

TEST(SeenEvents, EachNumberOfARunIsTakenOnceInAnyOrder) {
    struct Offer {
        const char* run;
        std::uint64_t n;
        bool first;
    };
    // Within a run, numbers may arrive out of order or with gaps. Only numbers up to kWindow
    // behind the highest one seen can be judged; an older one is reported as already seen. A new
    // run name starts over from nothing.
    struct Case {
        const char* name;
        std::vector<Offer> offers;
    } cases[] = {
        {"copies in a row", {{"a", 1, true}, {"a", 1, false}, {"a", 2, true}, {"a", 2, false}}},
        {"a copy after later numbers",
         {{"a", 1, true}, {"a", 2, true}, {"a", 3, true}, {"a", 1, false}}},
        {"a number overtaken by a later one",
         {{"a", 1, true}, {"a", 3, true}, {"a", 2, true}, {"a", 2, false}, {"a", 3, false}}},
        {"a gap: other desks' events", {{"a", 5, true}, {"a", 900, true}, {"a", 5, false}}},
        {"a new run numbers from 1 again",
         {{"a", 7, true}, {"b", 1, true}, {"b", 2, true}, {"b", 1, false}}},
        {"slots reused after a jump are free again",
         {{"a", 2, true},
          {"a", 2 + SeenEvents::kWindow, true},
          {"a", 2 + SeenEvents::kWindow - 1, true}}},
        {"too far behind to tell", {{"a", SeenEvents::kWindow + 10, true}, {"a", 10, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SeenEvents seen;
        for (const Offer& o : c.offers) {
            EXPECT_EQ(seen.First(o.run, o.n), o.first) << o.run << " " << o.n;
        }
    }
}

}  // namespace
}  // namespace daduzo
