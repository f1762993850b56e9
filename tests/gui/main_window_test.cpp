// The real main window: its elements, both sizes, and the requests its
// buttons and number field send.
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QWindow>
#include <filesystem>

#include "gui_fixture.h"
#include "ui/qt/elided_label.h"
#include "ui/qt/log_view.h"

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
    EXPECT_EQ(Find<QToolButton>(d.princ, "SBModoAtendimento")->text(), "?")
        << "no mode is claimed before the server names one";
    EXPECT_EQ(Find<QPushButton>(d.princ, "SBLigacoes")->text(), "Lig");

    const struct {
        const char* name;
        const char* hint;
    } hints[] = {
        {"SBLogin", "Faz LogIn/LogOff do agente."},
        {"SBLigar", "Origina ligação."},
        {"SBDesligar", "Desliga a ligação."},
        {"SBModoAtendimento", "Muda o modo de atendimento; o atual ainda não é conhecido"},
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
    EXPECT_FALSE(Find<LogView>(d.princ, "Memo1")->isVisible());

    // Hidden, not only out of sight.
    for (const char* name : {"SBTransferir", "SBConsultar", "SBMusica", "Button11"}) {
        EXPECT_TRUE(Find<QWidget>(d.princ, name)->isHidden()) << name;
    }

    d.princ.LogMode(true);
    // 750 x 550 is the outer size; the offscreen frame is 2 pixels wide.
    EXPECT_EQ(d.princ.frameGeometry().size(), QSize(750, 550));
    EXPECT_LT(d.princ.width(), 750);
    for (const char* name : {"SBTransferir", "SBConsultar", "SBMusica", "Button11"}) {
        EXPECT_TRUE(right_edge_inside(name)) << name;
    }
    EXPECT_TRUE(Find<LogView>(d.princ, "Memo1")->isVisible());
    EXPECT_TRUE(Find<LogView>(d.princ, "Memo2")->isVisible());
}

// Texts from the server or the configuration are shown as they are: "<b>"
// is not bold, and too long a text is cut with "…", whole in the tooltip.
TEST(MainWindowGui, LabelsShowPlainTextAndCutLongTexts) {
    Desktop d;
    d.frmPrinc.FormCreate([] {});
    d.princ.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d.princ));
    const struct {
        const char* name;
        void (MainWindow::*set)(const std::string&);
    } labels[] = {
        {"LNumero", &MainWindow::LNumero},
        {"LNumeroSecund", &MainWindow::LNumeroSecund},
        {"LNumeroSecundTime", &MainWindow::LNumeroSecundTime},
        {"LFila", &MainWindow::LFila},
        {"LRamal", &MainWindow::LRamal},
        {"LStatus", &MainWindow::LStatus},
        {"LAgente", &MainWindow::LAgente},
    };
    for (const auto& l : labels) {
        SCOPED_TRACE(l.name);
        auto* label = Find<ElidedLabel>(d.princ, l.name);
        ASSERT_NE(label, nullptr);
        (d.princ.*l.set)("<b>x</b>");
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_EQ(label->text(), "<b>x</b>");
        EXPECT_EQ(label->ShownText(), "<b>x</b>");
        EXPECT_EQ(label->toolTip(), "");
    }

    // The queue line: cut in the normal window, whole in the wide one.
    const std::string filas =
        "vendas chamando (3), suporte chamando (2), cobrança chamando (1), retenção chamando (4)";
    d.frmPrinc.PendenciaApplied(filas);
    auto* fila = Find<ElidedLabel>(d.princ, "LFila");
    const QString whole = QString::fromUtf8("Filas: " + filas);
    EXPECT_EQ(fila->text(), whole) << "the label's text stays whole";
    EXPECT_TRUE(fila->ShownText().endsWith(QChar(0x2026))) << fila->ShownText().toStdString();
    EXPECT_TRUE(whole.startsWith(fila->ShownText().chopped(1)));
    EXPECT_LE(fila->fontMetrics().horizontalAdvance(fila->ShownText()), fila->width());
    EXPECT_LE(fila->geometry().right(), d.princ.width()) << "cut where it can be seen";
    EXPECT_EQ(fila->toolTip(), whole);

    d.princ.LogMode(true);
    EXPECT_TRUE(WaitUntil([&] { return fila->width() > 600; }));
    EXPECT_EQ(fila->ShownText(), whole);
    EXPECT_EQ(fila->toolTip(), "");

    // A caller number of a megabyte: drawn cut, the tooltip a part of it,
    // the label's text whole.
    const QString huge(1 << 20, QChar('7'));
    d.princ.LNumero(huge.toStdString());
    auto* numero = Find<ElidedLabel>(d.princ, "LNumero");
    EXPECT_EQ(numero->text(), huge);
    EXPECT_TRUE(numero->ShownText().endsWith(QChar(0x2026)));
    EXPECT_LT(numero->ShownText().size(), 100);
    EXPECT_EQ(numero->toolTip(), huge.left(1000) + QChar(0x2026));

    // A name too long for the status bar.
    d.state.NomeAgente = "Maria Aparecida dos Santos Albuquerque de Oliveira";
    d.frmPrinc.StatusApplied();
    auto* agente = Find<ElidedLabel>(d.princ, "LAgente");
    EXPECT_EQ(agente->text(), QString::fromUtf8("Agente: " + d.state.NomeAgente));
    EXPECT_NE(agente->ShownText(), agente->text());
    EXPECT_EQ(agente->toolTip(), agente->text());
}

// In the normal window the log-mode buttons lie beyond its edge: Tab must
// never walk onto them (Space would then press a button no one can see).
TEST(MainWindowGui, TabNeverReachesAHiddenButton) {
    Desktop d;
    d.frmPrinc.FormCreate([] {});
    d.princ.show();
    d.princ.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d.princ));
    auto* edit = Find<QLineEdit>(d.princ, "EditNumero");
    edit->setFocus();
    const auto walk = [&] {
        QStringList reached;
        for (int i = 0; i < 30; ++i) {
            QWidget* focus = QApplication::focusWidget();
            if (!focus) break;
            EXPECT_TRUE(focus->isVisible()) << focus->objectName().toStdString();
            EXPECT_FALSE(focus->visibleRegion().isEmpty()) << focus->objectName().toStdString();
            reached << focus->objectName();
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        return reached;
    };
    QStringList reached = walk();
    EXPECT_TRUE(reached.contains("SBLigar"));
    EXPECT_TRUE(reached.contains("SBLigacoes"));
    for (const char* name : {"SBTransferir", "SBConsultar", "SBMusica", "Button11"}) {
        EXPECT_FALSE(reached.contains(name)) << name;
    }

    d.princ.LogMode(true);
    edit->setFocus();
    reached = walk();
    EXPECT_TRUE(reached.contains("SBMusica")) << "reachable in log mode";
}

TEST(MainWindowGui, CaptionIsExactlyVersao) {
    for (const char* versao : {"Daduzo 2.0.0", "Central & Cia <b>", "Daduzo [*] 2 [*][*]"}) {
        Desktop d;
        d.frmPrinc.FormCreate([&] { d.state.Versao = versao; });
        d.princ.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d.princ));
        EXPECT_EQ(d.princ.windowHandle()->title(), versao);
    }
    // Qt would show the program's name for an empty title; a blank title bar
    // is as near as a window system lets an empty caption be.
    Desktop d;
    d.frmPrinc.FormCreate([&] { d.state.Versao = ""; });
    d.princ.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d.princ));
    EXPECT_EQ(d.princ.windowTitle(), " ");
    EXPECT_EQ(d.princ.windowHandle()->title(), " ");
    EXPECT_NE(d.princ.windowHandle()->title(), QCoreApplication::applicationName());
}

TEST(MainWindowGui, TypingDialingConsultingAndHangingUp) {
    Desktop d;
    d.frmPrinc.FormCreate([] {});
    d.princ.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d.princ));
    auto* edit = Find<QLineEdit>(d.princ, "EditNumero");

    QTest::keyClicks(edit, "55a-1 2#34");  // only digits get in
    EXPECT_EQ(edit->text(), "551234");
    // Only 0-9: not Arabic-Indic, full-width or superscript digits, typed or
    // committed by an input method.
    for (const char16_t c : {u'\u0663', u'\uFF13', u'\u00B3', u'\u0969'}) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(c)));
        QApplication::sendEvent(edit, &press);
        QInputMethodEvent commit;
        commit.setCommitString(QString(QChar(c)));
        QApplication::sendEvent(edit, &commit);
    }
    EXPECT_EQ(edit->text(), "551234");
    // Pasted text keeps its digits, where it was pasted.
    QApplication::clipboard()->setText(QStringLiteral(" (11) 9\u0663-\uFF13x"));
    edit->setCursorPosition(2);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), "551191234");
    EXPECT_EQ(edit->cursorPosition(), 5);
    // A number the call list chose stays as it came, whatever is added to it.
    d.frmPrinc.NumeroEscolhido("+5511");
    edit->end(false);
    QTest::keyClicks(edit, "9");
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), "+55119119");
    edit->setText("551234");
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

// The green handset and F2 answer a ringing call with what Enter sends then,
// and say so; once it is answered they dial again.
TEST(MainWindowGui, WhileACallRingsTheDialButtonAndF2AnswerIt) {
    Desktop d;
    d.frmPrinc.FormCreate([] {});
    d.princ.show();
    d.princ.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d.princ));
    auto* dial = Find<QToolButton>(d.princ, "SBLigar");
    EXPECT_EQ(dial->toolTip(), "Origina ligação. (F2)");

    d.state.Bina = "11988887777";
    d.state.BinaFila = "suporte CHAMANDO";
    d.frmPrinc.StatusApplied();
    EXPECT_EQ(dial->toolTip(), "Atende a ligação. (F2)");
    d.princ.EditNumero("5511");  // a number typed for later is not dialled
    QTest::mouseClick(dial, Qt::LeftButton);
    QTest::keyClick(&d.princ, Qt::Key_F2);
    // The pause reasons are asked for with the first status; then the answers.
    const auto commands = [&] {
        std::vector<std::string> sent;
        for (const auto& r : d.server.Requests()) {
            if (Desktop::Script(r) != "cxListaPausa.php") sent.push_back(r.Param("command"));
        }
        return sent;
    };
    ASSERT_TRUE(WaitUntil([&] { return commands().size() == 2; }));
    EXPECT_EQ(commands(), (std::vector<std::string>{"#", "#"}));
    EXPECT_EQ(Desktop::Script(d.server.Requests().back()), "cxSetCommand.php");
    EXPECT_EQ(Find<QLineEdit>(d.princ, "EditNumero")->text(), "5511");
    EXPECT_EQ(d.state.UltimoNumero, "");

    d.state.BinaFila = "suporte";  // answered
    d.frmPrinc.StatusApplied();
    EXPECT_EQ(dial->toolTip(), "Origina ligação. (F2)");
    QTest::mouseClick(dial, Qt::LeftButton);
    QTest::qWait(200);
    EXPECT_EQ(commands().size(), 2u) << "during a call the dial button sends nothing";
}

// The tooltip tells what a click will do, and the caption claims no mode the
// server has not named.
TEST(MainWindowGui, TheModeButtonSaysWhatAClickWillDo) {
    Desktop d;
    d.frmPrinc.FormCreate([] {});
    auto* modo = Find<QToolButton>(d.princ, "SBModoAtendimento");
    const struct {
        const char* tipo;
        const char* caption;
        const char* tooltip;
    } cases[] = {
        {"1", "A", "Muda para atendimento Manual (F8)"},
        {"0", "M", "Muda para atendimento Automático (F8)"},
        {"1", "A", "Muda para atendimento Manual (F8)"},
        {"", "?", "Muda o modo de atendimento; o atual ainda não é conhecido (F8)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tipo);
        d.state.TipoAtendimento = c.tipo;
        d.frmPrinc.StatusApplied();
        EXPECT_EQ(modo->text(), c.caption);
        EXPECT_EQ(modo->toolTip(), c.tooltip);
    }
}

// A status refresh that gets no answer leaves the last status, agent and
// mode on screen, drawn as old, until an answer comes again; with nothing
// known yet the mode button claims no mode.
TEST(MainWindowGui, AFailedStatusRefreshKeepsWhatIsShownMarkedStale) {
    Desktop d;
    d.frmPrinc.FormCreate([] {});
    d.princ.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d.princ));
    auto* status = Find<QLabel>(d.princ, "LStatus");
    auto* agente = Find<QLabel>(d.princ, "LAgente");
    auto* modo = Find<QToolButton>(d.princ, "SBModoAtendimento");
    const std::string script = std::string(kScripts) + "cxGetAtendInfo.php";
    std::size_t asked = 0;
    const auto refresh = [&] {
        d.status.GetAtendInfo(d.state.Ramal);
        ASSERT_TRUE(d.server.WaitForRequests(++asked));
        ASSERT_TRUE(WaitUntil([&] { return !d.status.AtendInfoPending(); }));
    };
    const auto stale = [&] {
        for (QWidget* w : {static_cast<QWidget*>(status), static_cast<QWidget*>(agente),
                           static_cast<QWidget*>(modo)}) {
            EXPECT_EQ(w->font().italic(), status->font().italic()) << w->objectName().toStdString();
        }
        return status->font().italic();
    };

    d.server.Answer(script, HttpReply::Status(500));
    refresh();
    EXPECT_EQ(modo->text(), "?");
    EXPECT_TRUE(stale());

    d.server.Answer(script, HttpReply::Ok("login!Logado\nmembername!Ana Souza!Agent/77\n"
                                          "tipo_atendimento!1\nbina!!\n"));
    refresh();
    EXPECT_EQ(status->text(), "Status: Logado");
    EXPECT_EQ(modo->text(), "A");
    EXPECT_FALSE(stale());

    d.server.Answer(script, HttpReply::Status(503));
    refresh();
    EXPECT_EQ(status->text(), "Status: Logado");
    EXPECT_EQ(agente->text(), "Agente: Ana Souza");
    EXPECT_EQ(modo->text(), "A");
    EXPECT_TRUE(stale());
    EXPECT_NE(status->palette().color(QPalette::WindowText),
              d.princ.palette().color(QPalette::WindowText));

    d.server.Answer(script, HttpReply::Ok("login!Deslogado\n"));
    refresh();
    EXPECT_EQ(status->text(), "Status: Deslogado");
    EXPECT_FALSE(stale());
    EXPECT_EQ(status->palette().color(QPalette::WindowText),
              d.princ.palette().color(QPalette::WindowText));
}

TEST(MainWindowGui, PauseMenuFromTheButtonAndItsItems) {
    Desktop d;
    d.princ.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d.princ));
    d.server.Answer(std::string(kScripts) + "cxListaPausa.php",
                    HttpReply::Ok(R"([{"id":"3","d":"Almoço"},{"id":7,"d":"Banheiro"},)"
                                  R"({"id":9,"d":"Café & Lanche"}])"));
    d.frmPrinc.AmiChanged({AmiHealth::State::kUp, "", {}});  // the link comes up
    QMenu* menu = d.princ.PopupMenu1();
    ASSERT_TRUE(WaitUntil([&] { return menu->actions().size() == 3; }));
    EXPECT_EQ(menu->actions()[1]->text(), "Banheiro");
    // Shown as sent: "&" is not taken for a shortcut mark.
    EXPECT_EQ(menu->actions()[2]->iconText(), "Café & Lanche");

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
    auto* memo1 = Find<LogView>(d.princ, "Memo1");
    EXPECT_TRUE(WaitUntil([&] { return !memo1->Waiting(); }));
    EXPECT_EQ(memo1->Line(9999).toStdString().substr(12), " => linha 4999");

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
