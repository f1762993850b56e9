#include "app/program.h"

#include <QApplication>

#include "ami/data_module.h"
#include "core/activity_log.h"
#include "core/agent_state.h"
#include "core/config_file.h"
#include "ui/agente_call_center.h"
#include "ui/frm_lista_lig.h"
#include "ui/frm_login.h"
#include "ui/frm_princ.h"
#include "ui/qt/call_list_window.h"
#include "ui/qt/login_dialog.h"
#include "ui/qt/main_window.h"
#include "ui/qt/qt_event_loop.h"
#include "ui/qt/qt_platform.h"
#include "ui/qt/widgets.h"
#include "webservice/agente.h"
#include "webservice/http_get.h"

namespace daduzo {

// Members are declared in creation order; destruction runs backwards, so the
// data module (and its reader thread) is gone before the windows it writes.
struct Program::Graph {
    QtErrorReport errors;
    QtMessageBoxes boxes;
    QtUrlOpener opener;
    QtEventLoop loop{errors};
    AgentState state;
    ActivityLog log{state, loop.clock()};

    LoginDialog login{errors};
    CallListWindow lista{errors};
    MainWindow princ{errors, &login, &lista};

    TDM dm{state, log, loop, princ};
    CurlWebTransport transport{dm.Link(), log};
    Agente agente{
        {state, transport, dm.Link(), princ, boxes, opener, loop.clock(), &dm.TimerFila()}};
    AgenteCallCenter center{agente};

    TfrmPrinc frmPrinc{{state, loop.clock(), log, princ, princ, boxes, center}};
    TfrmLogin frmLogin{{state, login, boxes, center}};
    TfrmListaLig frmListaLig{{state, lista, princ, center, log}};
};

Program::Program(ProgramOptions options)
    : options_(std::move(options)), g_(std::make_unique<Graph>()) {
    Graph& g = *g_;
    g.princ.SetPresenter(&g.frmPrinc);
    g.login.SetPresenter(&g.frmLogin);
    g.lista.SetPresenter(&g.frmListaLig);
    g.log.SetListener(&g.princ);
    g.dm.SetStatusService(&g.agente);
    g.dm.SetOnReconnected([&g] { g.frmPrinc.AfterReconnection(); });
    g.princ.SetOnFirstShow([&g] { g.frmPrinc.FormShow([&g] { g.dm.Telnet().Connect(); }); });
}

Program::~Program() = default;

void Program::Start() {
    Graph& g = *g_;
    RunGuarded(g.errors,
               [&] { g.frmPrinc.FormCreate([&] { LoadConfig(options_.config, g.state); }); });
    g.dm.DataModuleCreate();
    g.dm.Telnet().SetPort(options_.ami_port);
    if (options_.ami_host) g.dm.Telnet().SetHost(*options_.ami_host);
    g.princ.show();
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

int RunDaduzo(int argc, char** argv, ProgramOptions options) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("daduzo"));
    QApplication::setWindowIcon(ProgramIcon());
    Program program(std::move(options));
    program.Start();
    return QApplication::exec();
}

}  // namespace daduzo
