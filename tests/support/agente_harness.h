#pragma once

#include <chrono>
#include <memory>

#include "support/fake_transport.h"
#include "support/manual_event_loop.h"
#include "support/recording_views.h"
#include "webservice/agent_commands.h"
#include "webservice/directory_queries.h"
#include "webservice/status_refresh.h"
#include "webservice/web_queue.h"

namespace daduzo::testing {

// The web-service client (status refresh, queries, commands) over a fake
// link (up), a manual loop, an inline worker and the given transport, telling
// a recording presenter. UrlBase is set for "srv". Answers are applied when
// the loop runs what was posted (Settle).
struct AgenteHarness {
    explicit AgenteHarness(WebTransport& transport) : transport(transport) {
        state.Ramal = "2001";
        state.UrlBase = "http://srv/phpagi20/zerovEvivEderu/";
    }

    void Settle() { loop.run_posted(); }

    WebTransport& transport;
    AgentState state;
    FakeLink link;
    RecordingMainEvents events;
    RecordingMessageBoxes boxes;
    RecordingUrlOpener opener;
    ManualEventLoop loop;
    ActivityLog log{state, loop.clock()};
    InlineWebWorker worker;
    WebQueue web{{transport, worker, link, log, loop}};
    int fila_ticks = 0;
    std::unique_ptr<Timer> timer_fila =
        loop.make_timer(std::chrono::milliseconds(5000), [this] { ++fila_ticks; });
    StatusRefresh status{{state, web, link, events, opener, timer_fila.get()}};
    DirectoryQueries queries{{state, web}};
    AgentCommands commands{{state, web, boxes, loop.clock()}};
};

}  // namespace daduzo::testing
