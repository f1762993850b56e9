// The main window's connection indicators in every state, closing the window
// while the agent is logged into the queues, and the log views' limit.
#include <gtest/gtest.h>

#include <QLabel>
#include <QToolButton>

#include "gui_fixture.h"
#include "ui/qt/link_indicator_widget.h"
#include "ui/qt/log_view.h"
#include "ui/qt/qt_platform.h"

namespace daduzo::testing {
namespace {

using Look = LinkIndicator::Look;

// Every state shows its own icon and the link's name, says itself in the tool
// tip, and sits inside the 476 x 120 window without covering any element the
// window already had.
TEST(MainWindowGui, ConnectionIndicatorsInEveryState) {
    Desktop d;
    // An empty setup is passed, so the fixture's defaults stay in place.
    d.frmPrinc.FormCreate([] {});
    d.princ.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d.princ));
    auto* ami = Find<LinkIndicatorWidget>(d.princ, "AmiIndicator");
    auto* web = Find<LinkIndicatorWidget>(d.princ, "WebIndicator");
    ASSERT_TRUE(ami && web);

    // One timestamp serves all the AMI events.
    const TimePoint now = d.loop.clock().now();
    const struct {
        const char* name;
        std::function<void()> event;
        LinkIndicatorWidget* widget;
        Look look;
        QString tip_start;
    } cases[] = {
        {"AMI connecting",
         [&] {
             d.frmPrinc.AmiChanged({AmiHealth::State::kConnecting, "", now});
         },
         ami, Look::kWaiting, "AMI: conectando"},
        {"AMI up",
         [&] {
             d.frmPrinc.AmiChanged({AmiHealth::State::kUp, "", now});
         },
         ami, Look::kOk, "AMI: conectado"},
        {"AMI lost",
         [&] {
             d.frmPrinc.AmiChanged({AmiHealth::State::kDown, "Connection refused", now});
         },
         ami, Look::kRetrying, "AMI: sem conexão, reconectando"},
        {"AMI refused",
         [&] {
             d.frmPrinc.AmiChanged({AmiHealth::State::kRefused, "Authentication failed", now});
         },
         ami, Look::kRefused, "AMI: login recusado pelo servidor"},
        {"web answering", [&] { d.frmPrinc.WebAnswered(true, ""); }, web, Look::kOk,
         "Serviço web: respondendo"},
        {"web failing", [&] { d.frmPrinc.WebAnswered(false, "Couldn't connect to server"); }, web,
         Look::kFailing, "Serviço web: falhando"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.event();
        EXPECT_EQ(c.widget->look(), c.look);
        EXPECT_TRUE(c.widget->toolTip().startsWith(c.tip_start))
            << c.widget->toolTip().toStdString();
        // The accessible name starts with the same text as the tool tip.
        EXPECT_TRUE(c.widget->accessibleName().startsWith(c.tip_start));
        EXPECT_TRUE(c.widget->isVisible());
    }
    EXPECT_EQ(Find<QLabel>(d.princ, "AmiIndicatorText")->text(), "AMI");
    EXPECT_EQ(Find<QLabel>(d.princ, "WebIndicatorText")->text(), "Web");
    EXPECT_TRUE(web->toolTip().contains("Couldn't connect to server"));

    // The indicators leave the window at its normal 476 x 120 size.
    EXPECT_EQ(d.princ.size(), QSize(476, 120));
    const QRect window = d.princ.rect();
    for (LinkIndicatorWidget* w : {ami, web}) {
        // The widget's rectangle is mapped into window coordinates before the overlap checks.
        const QRect r(w->mapTo(&d.princ, QPoint(0, 0)), w->size());
        EXPECT_TRUE(window.contains(r)) << w->objectName().toStdString();
        for (const char* other :
             {"SBLogin", "CBNumero", "EditNumero", "SBLigar", "SBDesligar", "SBModoAtendimento",
              "SBPause", "Shape2", "LFila", "LRamal", "LStatus", "LAgente", "SBLigacoes"}) {
            QWidget* o = Find<QWidget>(d.princ, other);
            const QRect ro(o->mapTo(&d.princ, QPoint(0, 0)), o->size());
            EXPECT_FALSE(r.intersects(ro)) << w->objectName().toStdString() << " covers " << other;
        }
    }
}

// "Sim" logs off, then the window closes once the server has answered;
// "Não" closes at once; "Cancelar" keeps the window open. Only a logged-in
// agent is asked.
TEST(MainWindowGui, ClosingWhileLoggedInAsksAboutTheLogOff) {
    using Answer = MessageBoxes::Answer;
    // "not logged in" answers Cancel and still closes, which shows no question was asked, since
    // Cancel keeps a logged-in window open.
    const struct {
        const char* name;
        std::string status;
        Answer answer;
        bool closes;
        bool logs_off;
    } cases[] = {
        {"Sim", "Logado", Answer::kYes, true, true},
        {"Não", "Logado", Answer::kNo, true, false},
        {"Cancelar", "Logado", Answer::kCancel, false, false},
        {"not logged in", "Deslogado", Answer::kCancel, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Desktop d;
        d.state.StatusLogin = c.status;
        d.boxes.answer3 = c.answer;
        d.server.Answer(std::string(kScripts) + "logOffAgenteCTI.php",
                        HttpReply::Drip("ok", std::chrono::milliseconds(100)));
        d.princ.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d.princ));

        d.princ.close();
        // One box for a logged-in agent, none otherwise.
        EXPECT_EQ(d.boxes.shown.size(), c.status == "Logado" ? 1u : 0u);
        if (c.logs_off) {
            // Still open while the log-off is on its way.
            EXPECT_TRUE(d.princ.isVisible());
            ASSERT_TRUE(d.server.WaitForRequests(1));
            EXPECT_EQ(Desktop::Script(d.server.Requests()[0]), "logOffAgenteCTI.php");
            // The query string must be exactly "?agente=77".
            EXPECT_EQ(d.server.Requests()[0].target.substr(d.server.Requests()[0].target.find('?')),
                      "?agente=77");
        }
        EXPECT_TRUE(WaitUntil([&] { return d.princ.isVisible() != c.closes; }));
        // After the expected change, waits 50 ms more to catch a window that changes back.
        QTest::qWait(50);
        EXPECT_EQ(d.princ.isVisible(), !c.closes);
        if (!c.logs_off) {
            // No log-off request for "Não", "Cancelar" or an agent who is not logged in.
            EXPECT_TRUE(d.server.Requests().empty());
        }
    }
}

// The log view holds its last lines, one row each (a line's own breaks
// included), under a notice that older ones left it.
TEST(MainWindowGui, TheLogViewKeepsItsLastLines) {
    Desktop d;
    // The listener routes logged lines to the main window's log views.
    d.log.SetListener(&d.frmPrinc);
    d.frmPrinc.FormCreate([&] { d.state.ModoLog = true; });
    d.princ.show();
    const std::size_t events = kLogViewLines / 2 + 1000;
    for (std::size_t i = 0; i < events; ++i) {
        d.log.GravaLog("HttpGet <= ", "linha\r\n" + std::to_string(i));
    }
    auto* memo1 = Find<LogView>(d.princ, "Memo1");
    ASSERT_TRUE(WaitUntil([&] { return !memo1->Waiting(); }));
    // kLogViewLines rows kept, plus one row for the notice.
    EXPECT_EQ(memo1->Lines(), static_cast<int>(2 * events - 2000 + 1));
    EXPECT_EQ(memo1->Line(0),
              "--- 2000 linhas mais antigas foram retiradas desta vista (o botão SalvaLog grava "
              "todas) ---");
    EXPECT_EQ(memo1->Line(1), "HttpGet <=  linha\r\n1000");
    // Line() returns the raw text, while the displayed cell shows the line's break as "↵".
    EXPECT_EQ(memo1->model()->index(1, 0).data().toString(), "HttpGet <=  linha↵1000");
    EXPECT_TRUE(memo1->Line(memo1->Lines() - 1).endsWith(QString::number(events - 1)));
    EXPECT_EQ(d.log.Memo1().size(), 2 * events);
}

// Qt's own buttons speak Portuguese, as the rest of the program.
TEST(QtPlatformGui, ThreeWayQuestionInPortuguese) {
    // The real Qt message boxes; AnswerNextBox clicks the given button on the next box and records
    // its title, icon and buttons in seen.
    QtMessageBoxes boxes;
    SeenBox seen;
    using Answer = MessageBoxes::Answer;
    const struct {
        QMessageBox::StandardButton button;
        Answer answer;
    } cases[] = {{QMessageBox::Yes, Answer::kYes},
                 {QMessageBox::No, Answer::kNo},
                 {QMessageBox::Cancel, Answer::kCancel}};
    for (const auto& c : cases) {
        AnswerNextBox(seen, c.button);
        EXPECT_EQ(boxes.AskYesNoCancel("Atenção", "Deseja fazer o logoff antes de sair?"),
                  c.answer);
        EXPECT_EQ(seen.title, "Atenção");
        EXPECT_EQ(seen.icon, QMessageBox::Question);
        QStringList buttons = seen.buttons;
        // Sorting makes the check ignore the order in which the buttons are laid out.
        buttons.sort();
        EXPECT_EQ(buttons, (QStringList{"Cancelar", "Não", "Sim"}));
    }
}

}  // namespace
}  // namespace daduzo::testing
