#pragma once

#include <chrono>
#include <memory>

#include "core/manual_event_loop.h"
#include "support/recording_views.h"
#include "webservice/agente.h"

namespace daduzo::testing {

// An Agente over recording views, a fake link (up), a manual loop and the
// given transport, with TimerFila on that loop. UrlBase is set for "srv".
struct AgenteHarness {
    explicit AgenteHarness(WebTransport& transport) : transport(transport) {
        state.Ramal = "2001";
        state.UrlBase = "http://srv/phpagi20/zerovEvivEderu/";
    }

    WebTransport& transport;
    AgentState state;
    FakeLink link;
    RecordingMainView view;
    RecordingMessageBoxes boxes;
    RecordingUrlOpener opener;
    ManualEventLoop loop;
    int fila_ticks = 0;
    std::unique_ptr<Timer> timer_fila =
        loop.make_timer(std::chrono::milliseconds(5000), [this] { ++fila_ticks; });
    Agente agente{{state, transport, link, view, boxes, opener, loop.clock(), timer_fila.get()}};
};

}  // namespace daduzo::testing
