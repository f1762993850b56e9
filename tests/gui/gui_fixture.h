#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "core/activity_log.h"
#include "core/agent_state.h"
#include "support/expanded_log.h"
#include "support/recording_http_server.h"
#include "support/recording_views.h"
#include "ui/agente_call_center.h"
#include "ui/frm_lista_lig.h"
#include "ui/frm_login.h"
#include "ui/frm_princ.h"
#include "ui/qt/call_list_window.h"
#include "ui/qt/log_view.h"
#include "ui/qt/login_dialog.h"
#include "ui/qt/main_window.h"
#include "ui/qt/qt_event_loop.h"
#include "webservice/agent_commands.h"
#include "webservice/directory_queries.h"
#include "webservice/http_get.h"
#include "webservice/status_refresh.h"
#include "webservice/web_queue.h"
#include "webservice/web_worker.h"

namespace daduzo::testing {

inline const char kScripts[] = "/phpagi20/zerovEvivEderu/";

// Runs the Qt event loop until pred holds or the real-time limit passes.
// (QTRY_* inside a GoogleTest body returns silently on time-out.)
inline bool WaitUntil(const std::function<bool()>& pred, int limit_ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > limit_ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The three real windows and their presenters over the real web-service
// client, whose worker thread talks HTTP to a recording server on loopback;
// answers are applied by the Qt event loop. The AMI link is a fake that stays
// up, so every request goes out.
struct Desktop {
    Desktop() {
        state.Ramal = "2001";
        state.Canal = "SIP/2001";
        state.CodAgente = "77";
        state.UrlBase = server.Url(kScripts);
        princ.SetPresenter(&frmPrinc);
        login.SetPresenter(&frmLogin);
        lista.SetPresenter(&frmListaLig);
    }
    ~Desktop() {
        transport.Abort();
        for (QWidget* w : {static_cast<QWidget*>(&princ), static_cast<QWidget*>(&login),
                           static_cast<QWidget*>(&lista)}) {
            w->hide();
        }
    }

    // The request for one script, by its position among all requests.
    RecordedRequest Request(std::size_t i) {
        EXPECT_TRUE(server.WaitForRequests(i + 1));
        return server.Requests().at(i);
    }
    static std::string Script(const RecordedRequest& r) {
        return r.path.substr(r.path.rfind('/') + 1);
    }

    RecordingHttpServer server;
    RecordingErrorReport errors;
    QtEventLoop loop{errors};
    AgentState state;
    ActivityLog log{state, loop.clock()};
    FakeLink link;
    RecordingMessageBoxes boxes;
    RecordingUrlOpener opener;
    CurlWebTransport transport;

    LoginDialog login{errors};
    CallListWindow lista{errors};
    MainWindow princ{errors, &login, &lista};

    ThreadWebWorker worker;
    WebQueue web{{transport, worker, link, log, loop}};
    StatusRefresh status{{state, web, link, frmPrinc, opener, nullptr}};
    DirectoryQueries queries{{state, web}};
    AgentCommands commands{{state, web, boxes, loop.clock()}};
    AgenteCallCenter center{queries, commands};
    TfrmPrinc frmPrinc{{state, loop.clock(), log, princ, boxes, center}};
    TfrmLogin frmLogin{{state, login, boxes, center}};
    TfrmListaLig frmListaLig{{state, lista, center, log,
                              [this](const std::string& n) { frmPrinc.NumeroEscolhido(n); },
                              [this](const std::string& t) { frmPrinc.MostraAviso(t); }}};
};

template <typename T>
T* Find(QWidget& window, const char* name) {
    T* w = window.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// What a log view of `window` holds, one line of text each, its repeat counts
// written out again as the lines they stand for (`lines_per_entry`: 2 for the
// log view Memo1, 1 for the trace view Memo2), joined by line feeds.
inline std::string LogViewText(QWidget& window, const char* name, std::size_t lines_per_entry) {
    QCoreApplication::processEvents();
    auto* view = Find<LogView>(window, name);
    if (view == nullptr) return {};
    std::vector<std::string> lines;
    for (int i = 0; i < view->Lines(); ++i) lines.push_back(view->Line(i).toStdString());
    std::string text;
    for (const std::string& line : Expanded(lines, lines_per_entry)) text += line + "\n";
    return text;
}

struct SeenBox {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
};

// Answers the next modal message box with `button` once it is up, noting what
// it showed. The box runs its own event loop, so this polls from a timer.
inline void AnswerNextBox(SeenBox& seen, QMessageBox::StandardButton button) {
    QTimer::singleShot(5, [&seen, button] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return AnswerNextBox(seen, button);
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.buttons.clear();
        for (auto* b : box->buttons()) seen.buttons << b->text().remove('&');
        box->button(button)->click();
    });
}

}  // namespace daduzo::testing
