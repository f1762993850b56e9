// The real main window: its elements, both sizes, and the requests its
// buttons and number field send.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QToolButton>
#include <filesystem>

#include "gui_fixture.h"

namespace daduzo::testing {
namespace {

TEST(MainWindowGui, ElementsHintsAndSizes) {
    Desktop d;
    d.frmPrinc.FormCreate([&] { d.state.Versao = "Daduzo 2.0.0"; });
    d.princ.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d.princ));

    EXPECT_EQ(d.princ.size(), QSize(476, 120));
    EXPECT_EQ(d.princ.windowTitle(), "Daduzo 2.0.0");
    EXPECT_EQ(Find<QLabel>(d.princ, "LRamal")->text(), "Ramal: 2001");
    EXPECT_EQ(Find<QLabel>(d.princ, "LStatus")->text(), "Status: ");
    EXPECT_EQ(Find<QLabel>(d.princ, "LAgente")->text(), "Agente:");
    EXPECT_EQ(Find<QLabel>(d.princ, "LNumero")->text(), "");
    EXPECT_FALSE(Find<QLabel>(d.princ, "IPausa")->isVisible());
    EXPECT_EQ(Find<QToolButton>(d.princ, "SBModoAtendimento")->text(), "A");
    EXPECT_EQ(Find<QPushButton>(d.princ, "SBLigacoes")->text(), "Lig");

    const struct {
        const char* name;
        const char* hint;
    } hints[] = {
        {"SBLogin", "Faz LogIn/LogOff do agente."},
        {"SBLigar", "Origina ligação."},
        {"SBDesligar", "Desliga a ligação."},
        {"SBModoAtendimento", "Muda para atendimento Automático"},
        {"SBPause", "Coloca/Remove atente da Pausa."},
        {"SBTransferir", "Transfere ligação."},
        {"SBConsultar", "Faz consulta."},
    };
    // Each hint is followed by its function key (see FunctionKeys).
    for (const auto& h : hints) {
        EXPECT_EQ(Find<QWidget>(d.princ, h.name)->toolTip().section(QStringLiteral(" ("), 0, 0),
                  h.hint);
    }

    // Beyond x = 476 only in log mode.
    auto right_edge_inside = [&](const char* name) {
        QWidget* w = Find<QWidget>(d.princ, name);
        return w->mapTo(&d.princ, QPoint(w->width(), w->height())).x() <= d.princ.width() &&
               !w->visibleRegion().isEmpty();
    };
    for (const char* name : {"SBTransferir", "SBConsultar", "SBMusica", "Button11"}) {
        EXPECT_FALSE(right_edge_inside(name)) << name;
    }
    EXPECT_FALSE(Find<QPlainTextEdit>(d.princ, "Memo1")->isVisible());

    d.princ.LogMode(true);
    EXPECT_EQ(d.princ.size(), QSize(750, 550));
    for (const char* name : {"SBTransferir", "SBConsultar", "SBMusica", "Button11"}) {
        EXPECT_TRUE(right_edge_inside(name)) << name;
    }
    EXPECT_TRUE(Find<QPlainTextEdit>(d.princ, "Memo1")->isVisible());
    EXPECT_TRUE(Find<QPlainTextEdit>(d.princ, "Memo2")->isVisible());
}

TEST(MainWindowGui, TypingDialingConsultingAndHangingUp) {
    Desktop d;
    d.frmPrinc.FormCreate([] {});
    d.princ.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d.princ));
    auto* edit = Find<QLineEdit>(d.princ, "EditNumero");

    QTest::keyClicks(edit, "55a-1 2#34");  // only digits get in
    EXPECT_EQ(edit->text(), "551234");
    QTest::mouseClick(Find<QToolButton>(d.princ, "SBLigar"), Qt::LeftButton);
    auto r = d.Request(0);
    EXPECT_EQ(Desktop::Script(r), "cxSetLigacao.php");
    EXPECT_EQ(r.Param("numero"), "551234");
    EXPECT_EQ(r.Param("canal"), "local/77@agentes-dial");
    EXPECT_EQ(d.state.UltimoNumero, "551234");

    d.state.Bina = "1133334444";  // a call is up: Enter consults and empties the field
    QTest::keyClick(edit, Qt::Key_Return);
    r = d.Request(1);
    EXPECT_EQ(Desktop::Script(r), "cxSetCommand.php");
    EXPECT_EQ(r.Param("command"), "*2551234#");
    EXPECT_EQ(r.Param("canal"), "2001");
    EXPECT_EQ(edit->text(), "");

    d.state.Consulta = "551234";
    QTest::mouseClick(Find<QToolButton>(d.princ, "SBDesligar"), Qt::LeftButton);
    EXPECT_EQ(d.Request(2).Param("command"), "*3");
    EXPECT_EQ(d.server.RequestCount(), 3u);
}

TEST(MainWindowGui, PauseMenuFromTheButtonAndItsItems) {
    Desktop d;
    d.princ.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d.princ));
    d.server.Answer(std::string(kScripts) + "cxListaPausa.php",
                    HttpReply::Ok(R"([{"id":"3","d":"Almoço"},{"id":7,"d":"Banheiro"}])"));
    d.frmPrinc.AmiChanged({AmiHealth::State::kUp, "", {}});  // the link comes up
    QMenu* menu = d.princ.PopupMenu1();
    ASSERT_TRUE(WaitUntil([&] { return menu->actions().size() == 2; }));
    EXPECT_EQ(menu->actions()[1]->text(), "Banheiro");

    QTest::mouseClick(Find<QToolButton>(d.princ, "SBPause"), Qt::LeftButton);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(d.server.RequestCount(), 1u) << "showing the menu sends nothing";
    menu->actions()[1]->trigger();
    menu->hide();
    auto r = d.Request(1);
    EXPECT_EQ(Desktop::Script(r), "pausaAgenteCTI.php");
    EXPECT_EQ(r.Param("pausa"), "1");
    EXPECT_EQ(r.Param("motivoPausa"), "7");
    EXPECT_TRUE(WaitUntil([&] { return d.state.AtualizaPendente; }));
}

TEST(MainWindowGui, LogLinesArriveInBatchesAndAnExceptionGoesToTheErrorReport) {
    Desktop d;
    d.state.ModoLog = true;
    d.log.SetListener(&d.frmPrinc);
    d.frmPrinc.FormCreate([] {});
    d.princ.show();
    for (int i = 0; i < 5000; ++i) d.log.GravaLog("AMI <=", "linha " + std::to_string(i));
    auto* memo1 = Find<QPlainTextEdit>(d.princ, "Memo1");
    QTRY_COMPARE(memo1->blockCount(), 10000);
    EXPECT_EQ(memo1->document()->lastBlock().text().toStdString().substr(12), " => linha 4999");

    // A folder in the way of "Daduzo.log": the error box, and the window goes on.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("daduzo_gui_" + std::to_string(QCoreApplication::applicationPid()));
    std::filesystem::create_directories(dir / "Daduzo.log");
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    QTest::mouseClick(Find<QPushButton>(d.princ, "Button11"), Qt::LeftButton);
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
    ASSERT_EQ(d.errors.reports.size(), 1u);
    EXPECT_EQ(d.errors.reports[0].rfind("Cannot create file \"" + (dir / "Daduzo.log").string(), 0),
              0u)
        << d.errors.reports[0];
}

}  // namespace
}  // namespace daduzo::testing
