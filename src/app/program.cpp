#include "app/program.h"

#include <QApplication>
#include <QDBusConnection>
#include <iostream>

#include "ami/data_module.h"
#include "core/activity_log.h"
#include "core/agent_state.h"
#include "core/config_file.h"
#include "ui/agente_call_center.h"
#include "ui/call_alert.h"
#include "ui/frm_lista_lig.h"
#include "ui/frm_login.h"
#include "ui/frm_princ.h"
#include "ui/qt/call_list_window.h"
#include "ui/qt/desk_bus.h"
#include "ui/qt/desktop_alerts.h"
#include "ui/qt/login_dialog.h"
#include "ui/qt/main_window.h"
#include "ui/qt/qt_event_loop.h"
#include "ui/qt/qt_platform.h"
#include "ui/qt/quit_on_signals.h"
#include "ui/qt/tray_icon.h"
#include "ui/qt/widgets.h"
#include "webservice/agent_commands.h"
#include "webservice/directory_queries.h"
#include "webservice/http_get.h"
#include "webservice/status_refresh.h"
#include "webservice/web_queue.h"
#include "webservice/web_worker.h"

namespace daduzo {

// Members are declared in creation order; destruction runs backwards. The web
// worker goes before the data module (the link its requests check) and the
// transport; the data module (and its I/O thread) before the windows it tells.
// The presenter frmPrinc (behind CallAlert, which passes every event on to it)
// is named by the data module and the status refresh before it is built: they
// only keep the reference until the loop runs.
struct Program::Graph {
    QtErrorReport errors;
    QtMessageBoxes boxes{&princ};  // each window's boxes over that window
    QtMessageBoxes login_boxes{&login};
    QtUrlOpener opener;
    QtEventLoop loop{errors};
    AgentState state;
    ActivityLog log{state, loop.clock()};

    LoginDialog login{errors};
    CallListWindow lista{errors};
    MainWindow princ{errors, &login, &lista};
    DesktopAlerts desktop{princ, QDBusConnection::sessionBus()};

    CurlWebTransport transport;
    TDM dm{state, log, loop, alert};
    ThreadWebWorker worker;
    WebQueue web{{transport, worker, dm, log, loop}};
    StatusRefresh status{{state, web, dm, alert, opener, &dm.TimerFila()}};
    DirectoryQueries queries{{state, web}};
    AgentCommands commands{{state, web, boxes, loop.clock()}};
    AgenteCallCenter center{queries, commands};

    TfrmPrinc frmPrinc{{state, loop.clock(), log, princ, boxes, center}};
    TfrmLogin frmLogin{{state, login, login_boxes, center}};
    TfrmListaLig frmListaLig{{state, lista, center, log,
                              [this](const std::string& n) { frmPrinc.NumeroEscolhido(n); },
                              [this](const std::string& t) { frmPrinc.MostraAviso(t); }}};
    CallAlert alert{{state, frmPrinc, desktop}};
};

Program::Program(ProgramOptions options)
    : options_(std::move(options)), g_(std::make_unique<Graph>()) {
    Graph& g = *g_;
    g.princ.SetPresenter(&g.frmPrinc);
    g.login.SetPresenter(&g.frmLogin);
    g.lista.SetPresenter(&g.frmListaLig);
    g.log.SetListener(&g.frmPrinc);
    // Every log line since the start waits there for SalvaLog.
    g.log.SetFile(options_.config.parent_path() / "Daduzo.log.tmp");
    g.dm.SetStatusService(&g.status);
    g.web.SetObserver([&g](const WebAnswer& answer) {
        if (!answer.link_down) g.frmPrinc.WebAnswered(answer.ok, answer.error);
    });
    g.princ.SetOnFirstShow([&g] { g.frmPrinc.FormShow([&g] { g.dm.Connect(); }); });
}

// A request still hanging must not hold the end of the program.
Program::~Program() {
    g_->transport.Abort();
}

void Program::Start() {
    Graph& g = *g_;
    RunGuarded(g.errors,
               [&] { g.frmPrinc.FormCreate([&] { LoadConfig(options_.config, g.state); }); });
    g.alert.Start();
    g.dm.DataModuleCreate();
    g.dm.Telnet().SetPort(options_.ami_port);
    if (options_.ami_host) g.dm.Telnet().SetHost(*options_.ami_host);
    g.princ.show();
}

void Program::Present(const std::string& link) {
    Graph& g = *g_;
    RaiseWindow(g.princ);
    if (!link.empty()) RunGuarded(g.errors, [&] { g.frmPrinc.OpenPhoneLink(link); });
}

MainWindow& Program::frmPrinc() {
    return g_->princ;
}
LoginDialog& Program::frmLogin() {
    return g_->login;
}
CallListWindow& Program::frmListaLig() {
    return g_->lista;
}
AgentState& Program::State() {
    return g_->state;
}
TDM& Program::DM() {
    return g_->dm;
}
DesktopAlerts& Program::Alerts() {
    return g_->desktop;
}

int RunDaduzo(char* program_name, const std::string& link, ProgramOptions options) {
    // The command line is read already: Qt gets the program's name only.
    int qt_argc = 1;
    char* qt_argv[] = {program_name, nullptr};
    QApplication app(qt_argc, qt_argv);
    // First: a start that hands over must not touch the running desk's files
    // in this folder, and need not load what only a desk uses.
    DeskBus desk(QDBusConnection::sessionBus(), options.config);
    std::string error;
    switch (desk.ClaimOrHandOver(link, error)) {
        case DeskBus::Start::kHandedOver:
            return 0;
        case DeskBus::Start::kNoAnswer:
            std::cerr << "daduzo: " << error << "\n";
            return 1;
        case DeskBus::Start::kRun:
            break;
    }
    QApplication::setApplicationName(QStringLiteral("daduzo"));
    QApplication::setWindowIcon(ProgramIcon());
    InstallPortugueseQtTexts();
    QuitOnTerminationSignals();
    Program program(std::move(options));
    program.Start();
    if (!link.empty()) program.Present(link);
    desk.Serve([&program](const std::string& handed) { program.Present(handed); });
    const int code = QApplication::exec();
    desk.Release();  // before the program's end, which a new start need not wait for
    return code;
}

}  // namespace daduzo
