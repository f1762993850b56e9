#pragma once

#include "ami/data_module.h"
#include "support/fake_transport.h"
#include "support/manual_event_loop.h"
#include "support/recording_windows.h"
#include "ui/agente_call_center.h"
#include "ui/frm_princ.h"
#include "webservice/agent_commands.h"
#include "webservice/directory_queries.h"
#include "webservice/http_get.h"
#include "webservice/status_refresh.h"
#include "webservice/web_queue.h"

namespace daduzo::testing {

// The program's object graph without windows: the data module on a real
// socket, the web-service client on libcurl, and the main window's presenter
// over a recording view, on a manual loop. Requests are performed inline and
// their answers applied when the loop runs what was posted. The owner sets
// Serv, UrlBase and the AMI port, then calls Start().
struct Workstation {
    Workstation() {
        state.ModoLog = true;
        log.SetListener(&frm);
        dm.SetStatusService(&status);
        // As the program wires it: the web indicator hears every answer.
        web.SetObserver([this](const WebAnswer& answer) {
            if (!answer.link_down) frm.WebAnswered(answer.ok, answer.error);
        });
    }
    void Start(std::uint16_t ami_port) {
        dm.DataModuleCreate();
        dm.Telnet().SetPort(ami_port);
    }

    ManualEventLoop loop;
    AgentState state;
    ActivityLog log{state, loop.clock()};
    RecordingMainView view;
    RecordingMessageBoxes boxes;
    RecordingUrlOpener opener;
    CurlWebTransport transport;
    TDM dm{state, log, loop, frm};
    InlineWebWorker worker;
    WebQueue web{{transport, worker, dm, log, loop}};
    StatusRefresh status{{state, web, dm, frm, opener, &dm.TimerFila()}};
    DirectoryQueries queries{{state, web}};
    AgentCommands commands{{state, web, boxes, loop.clock()}};
    AgenteCallCenter center{queries, commands};
    TfrmPrinc frm{{state, loop.clock(), log, view, boxes, center}};
};

}  // namespace daduzo::testing
