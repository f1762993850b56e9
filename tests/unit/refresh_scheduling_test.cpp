#include "ami/refresh_scheduling.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/counting_status_service.h"
#include "support/manual_event_loop.h"
#include "support/recording_views.h"

namespace daduzo {
namespace {

using std::chrono::milliseconds;

// The refresh timer as the data module runs it: a 100 ms timer whose tick
// carries out a pending request.
class RefreshTimerTest : public ::testing::Test {
  protected:
    RefreshTimerTest() {
        state.Ramal = "12";
        timer->start();
    }

    void Request() { RequestRefresh(state, loop.clock()); }

    // Milliseconds from now to the first refresh, moving 1 ms at a time.
    long long MillisToRefresh(long long limit = 2000) {
        const std::size_t before = service.calls.size();
        for (long long t = 1; t <= limit; ++t) {
            loop.advance(milliseconds(1));
            if (service.calls.size() != before) return t;
        }
        return -1;
    }

    ManualEventLoop loop;
    AgentState state;
    ActivityLog log{state, loop.clock()};
    testing::CountingStatusService service;
    std::unique_ptr<Timer> timer = loop.make_timer(
        milliseconds(100), [this] { RunRequestedRefresh(state, log, loop.clock(), &service); });
};

TEST_F(RefreshTimerTest, RequestIsCarriedOutAtTheFirstTickMoreThan500msLater) {
    // Where the request falls between two ticks decides the delay; a tick
    // exactly 500 ms after it is too early.
    const struct {
        long long after_tick;
        long long delay;
    } cases[] = {{0, 600}, {1, 599}, {50, 550}, {99, 501}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after_tick);
        loop.advance(milliseconds(100 + c.after_tick));
        Request();
        EXPECT_EQ(MillisToRefresh(), c.delay);
        EXPECT_EQ(service.calls.back(), "GetAtendInfo(12)");
        EXPECT_FALSE(state.AtualizaPendente);
        // Back onto the tick grid for the next case.
        loop.advance(milliseconds(100 - (c.after_tick + c.delay) % 100));
    }
    EXPECT_EQ(service.calls.size(), 4u);
}

// A busy call centre's queue events keep coming less than 500 ms apart: the
// refresh still runs 2 s after the first request it serves, and the next
// burst gets its own.
TEST_F(RefreshTimerTest, ASteadyStreamOfRequestsWaitsAtMostTwoSeconds) {
    struct Case {
        int gap_ms;
        long long first_refresh_ms;
    } cases[] = {{400, 2000}, {100, 2000}, {499, 2000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gap_ms);
        service.calls.clear();
        Request();
        long long waited = 0;
        while (service.calls.empty() && waited < 5000) {
            loop.advance(milliseconds(c.gap_ms));
            waited += c.gap_ms;
            Request();
        }
        // At the first 100 ms tick from then on, seen at the next request.
        EXPECT_LE(waited, c.first_refresh_ms + 100 + c.gap_ms);
        EXPECT_GE(waited, c.first_refresh_ms);
        EXPECT_EQ(service.calls.size(), 1u);
        // The stream goes on: one more refresh within the next 2 s, not at once.
        for (int t = 0; t < 2100; t += c.gap_ms) {
            loop.advance(milliseconds(c.gap_ms));
            Request();
        }
        EXPECT_EQ(service.calls.size(), 2u);
        loop.advance(milliseconds(700));
        state.AtualizaPendente = false;
    }
}

TEST_F(RefreshTimerTest, RequestsEvery400msGiveOneRefreshAfterTheyStopWithinTwoSeconds) {
    for (int i = 0; i < 4; ++i) {
        Request();
        loop.advance(milliseconds(400));
    }
    EXPECT_TRUE(service.calls.empty());
    loop.advance(milliseconds(200));
    EXPECT_EQ(service.calls.size(), 1u);
    loop.advance(milliseconds(5000));
    EXPECT_EQ(service.calls.size(), 1u);
}

// A refresh asked while the previous one is still awaited runs once after it.
TEST_F(RefreshTimerTest, NoSecondRefreshWhileOneIsAwaited) {
    service.atend_info_pending = true;
    Request();
    loop.advance(milliseconds(3000));
    EXPECT_TRUE(service.calls.empty());
    EXPECT_TRUE(state.AtualizaPendente);
    service.atend_info_pending = false;
    loop.advance(milliseconds(100));
    EXPECT_EQ(service.calls.size(), 1u);
}

TEST_F(RefreshTimerTest, RequestDuringTheRefreshLeadsToOneMore) {
    service.on_call = [this](const std::string&) {
        if (service.calls.size() == 1) Request();
    };
    Request();
    loop.advance(milliseconds(3000));
    EXPECT_EQ(service.calls.size(), 2u);
}

TEST_F(RefreshTimerTest, MarkerOnlyInLogMode) {
    Request();
    loop.advance(milliseconds(700));
    EXPECT_TRUE(log.Memo2().empty());
    state.ModoLog = true;
    Request();
    loop.advance(milliseconds(700));
    EXPECT_EQ(log.Memo2(), std::vector<std::string>{"#### Atualiza Tela ####"});
    EXPECT_EQ(service.calls.size(), 2u);
}

// The clocks as the data module shows them: the text, when there is one, in
// its label.
void TickCallClock(AgentState& state, testing::RecordingMainView& view) {
    if (auto shown = daduzo::TickCallClock(state)) view.LNumeroTime(*shown);
}
void TickPauseClock(AgentState& state, testing::RecordingMainView& view) {
    if (auto shown = daduzo::TickPauseClock(state)) view.LNumeroSecundTime(*shown);
}

TEST(FormatClockCount, DropsDaysAndFoldsHoursIntoMinutes) {
    const struct {
        long long s;
        const char* shown;
    } cases[] = {{0, "00:00"},     {65, "01:05"},      {3600, "60:00"},
                 {7500, "125:00"}, {86399, "1439:59"}, {86400, "00:00"},
                 {86465, "01:05"}, {-5, "1439:55"},    {3 * 86400 + 59, "00:59"}};
    for (const auto& c : cases) EXPECT_EQ(FormatClockCount(c.s), c.shown) << c.s;
}

struct CallClockCase {
    const char* name;
    std::string count;
    std::string shown;
    std::string next;
};

TEST(CallClock, ShowsTheCountBeforeItsIncrement) {
    const CallClockCase cases[] = {
        {"zero", "0", "00:00", "1"},
        {"last second of a day", "86399", "1439:59", "86400"},
        {"a whole day", "86400", "00:00", "86401"},
        {"signed", "+7", "00:07", "8"},
        {"not a whole number", "abc", "", "abc"},
        {"spaces around", " 5", "", " 5"},
        {"largest count does not wrap", "9223372036854775807", "930:07", "9223372036854775807"},
    };
    for (const CallClockCase& c : cases) {
        SCOPED_TRACE(c.name);
        AgentState state;
        testing::RecordingMainView view;
        state.ContaAtend = true;
        state.BinaTempo = c.count;
        TickCallClock(state, view);
        EXPECT_EQ(view.Get("LNumeroTime"), c.shown);
        EXPECT_EQ(state.BinaTempo, c.next);
        EXPECT_TRUE(state.ContaAtend);
    }
}

TEST(CallClock, StopsAndEmptiesTheLabelWhenTheCallEnds) {
    AgentState state;
    testing::RecordingMainView view;
    TickCallClock(state, view);  // not counting: nothing
    EXPECT_TRUE(view.writes.empty());

    state.ContaAtend = true;
    state.BinaTempo = "30";
    TickCallClock(state, view);
    state.BinaTempo.clear();  // a refresh found no call
    TickCallClock(state, view);
    TickCallClock(state, view);
    EXPECT_FALSE(state.ContaAtend);
    EXPECT_EQ(view.writes, (std::vector<std::string>{"LNumeroTime=00:30", "LNumeroTime="}));
}

TEST(PauseClock, ShowsThePauseReasonInFront) {
    const struct {
        const char* name;
        std::string motivo;
        std::string shown;
    } cases[] = {
        {"reason found", "2", "Almo\xC3\xA7o - 01:01"},
        {"first entry with the id wins", "3", "Banheiro - 01:01"},
        {"reason not loaded", "9", "01:01"},
        {"no reason", "", "01:01"},
        {"ids compared exactly", "02", "01:01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AgentState state;
        testing::RecordingMainView view;
        state.Pausas = {{"1", "Treino"}, {"2", "Almo\xC3\xA7o"}, {"3", "Banheiro"}, {"3", "Outro"}};
        state.ContaPausa = true;
        state.PausaTempo = "61";
        state.PausaMotivo = c.motivo;
        TickPauseClock(state, view);
        EXPECT_EQ(view.Get("LNumeroSecundTime"), c.shown);
        EXPECT_EQ(state.PausaTempo, "62");
    }
}

TEST(PauseClock, EmptyCountBlanksTheLabelUnlessAConsultationIsOn) {
    AgentState state;
    testing::RecordingMainView view;
    state.ContaPausa = true;
    state.PausaTempo = "5";
    TickPauseClock(state, view);
    state.PausaTempo.clear();
    state.Consulta = "3001";
    TickPauseClock(state, view);  // label keeps its text
    state.Consulta.clear();
    TickPauseClock(state, view);
    EXPECT_TRUE(state.ContaPausa);
    EXPECT_EQ(view.writes,
              (std::vector<std::string>{"LNumeroSecundTime=00:05", "LNumeroSecundTime="}));

    state.PausaTempo = "x1";  // not a whole number: nothing shown, nothing counted
    TickPauseClock(state, view);
    EXPECT_EQ(view.writes.back(), "LNumeroSecundTime=");
    EXPECT_EQ(state.PausaTempo, "x1");
}

}  // namespace
}  // namespace daduzo
