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
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QToolButton>
#include <QWindow>
#include <filesystem>

#include "gui_fixture.h"
#include "ui/qt/elided_label.h"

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
    EXPECT_TRUE(Find<QPlainTextEdit>(d.princ, "Memo1")->isVisible());
    EXPECT_TRUE(Find<QPlainTextEdit>(d.princ, "Memo2")->isVisible());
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
