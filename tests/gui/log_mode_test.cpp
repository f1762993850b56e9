// Log mode's window: laid out for its size, its two views titled and
// following new lines, SalvaLog that says what it did, and F12 outside log
// mode; and a line too long for a view.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "gui_fixture.h"
#include "ui/qt/log_view.h"

namespace daduzo::testing {
namespace {

// The test works in a folder of its own: SalvaLog writes in the current one.
struct InTempDir {
    explicit InTempDir(const char* name)
        : dir(std::filesystem::temp_directory_path() /
              (std::string(name) + std::to_string(QCoreApplication::applicationPid()))),
          old(std::filesystem::current_path()) {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
    }
    ~InTempDir() {
        std::filesystem::current_path(old);
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir, old;
};

struct LogModeWindow {
    explicit LogModeWindow(bool log_mode = true) {
        d.log.SetListener(&d.frmPrinc);
        d.frmPrinc.FormCreate([&] { d.state.ModoLog = log_mode; });
        d.princ.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&d.princ));
    }
    QRect In(const char* name) {
        QWidget* w = Find<QWidget>(d.princ, name);
        return {w->mapTo(&d.princ, QPoint(0, 0)), w->size()};
    }
    Desktop d;
};

// The wider window is used: the number display reaches the log-mode buttons,
// which stay at the right edge, and the status bar's labels spread with
// "Lig" at its right end, at the first size and after any resize.
TEST(LogModeGui, TheNumberDisplayAndTheStatusBarUseTheWidth) {
    LogModeWindow w;
    for (const int width : {0, 1000, 700}) {
        SCOPED_TRACE(width);
        if (width > 0) {
            w.d.princ.resize(width, w.d.princ.height());
            ASSERT_TRUE(WaitUntil([&] { return w.d.princ.width() == width; }));
        }
        const int right = w.d.princ.width();
        const QRect shape = w.In("Shape2");
        const QRect transfer = w.In("SBTransferir");
        EXPECT_GT(shape.width(), 250);
        EXPECT_LE(shape.right(), transfer.left());
        EXPECT_GT(shape.right(), transfer.left() - 20) << "no wide gap before the buttons";
        EXPECT_GT(w.In("Button11").right(), right - 20);
        EXPECT_LE(w.In("Button11").right(), right);
        for (const char* name : {"LNumero", "LNumeroTime", "LNumeroSecund", "LNumeroSecundTime",
                                 "IPausa", "IChamando"}) {
            EXPECT_TRUE(shape.contains(w.In(name))) << name;
        }
        EXPECT_GT(w.In("LNumeroTime").left(), shape.left() + shape.width() / 2);
        const QRect lig = w.In("SBLigacoes");
        EXPECT_GT(lig.right(), right - 30) << "Lig at the right end";
        EXPECT_LE(lig.right(), right);
        EXPECT_LT(w.In("LAgente").right(), lig.left());
        EXPECT_GT(w.In("LAgente").width(), 180) << "the agent's name gets the room";
    }
}

TEST(LogModeGui, EachViewHasATitleAboveIt) {
    LogModeWindow w;
    const struct {
        const char* view;
        const char* title;
    } views[] = {
        {"Memo2", "Atualizações da tela"},
        {"Memo1", "Log de atividade (enviado e recebido)"},
    };
    for (const auto& v : views) {
        SCOPED_TRACE(v.view);
        auto* title = Find<QLabel>(w.d.princ, (std::string(v.view) + "Title").c_str());
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), QString::fromUtf8(v.title));
        EXPECT_TRUE(title->isVisible());
        const QRect above = w.In((std::string(v.view) + "Title").c_str());
        const QRect view = w.In(v.view);
        EXPECT_LE(above.bottom(), view.top());
        EXPECT_GT(above.bottom(), view.top() - 10);
    }
}

// Following is the agent's to stop: a resize never stops it, scrolling up
// does, and going back to the bottom starts it again.
TEST(LogModeGui, TheLogFollowsNewLinesAcrossResizesUntilTheAgentScrollsUp) {
    LogModeWindow w;
    auto* memo1 = Find<QAbstractScrollArea>(w.d.princ, "Memo1");
    QScrollBar* bar = memo1->verticalScrollBar();
    int n = 0;
    // Each entry is two short lines: the range grows by two once they are in.
    const auto add_and_show = [&](int entries) {
        QCoreApplication::processEvents();
        const int before = bar->maximum();
        for (int i = 0; i < entries; ++i) {
            w.d.log.GravaLog("AMI <=", "linha " + std::to_string(n++));
        }
        return WaitUntil([&] { return bar->maximum() >= before + 2 * entries; });
    };
    const auto at_bottom = [&] {
        return WaitUntil([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); },
                         1000);
    };
    for (; n < 200; ++n) w.d.log.GravaLog("AMI <=", "linha " + std::to_string(n));
    ASSERT_TRUE(WaitUntil([&] { return bar->maximum() > 0; }));
    ASSERT_TRUE(add_and_show(1));
    EXPECT_TRUE(at_bottom());
    for (const QSize size : {QSize(700, 400), QSize(900, 700), QSize(746, 520)}) {
        SCOPED_TRACE(size.width());
        w.d.princ.resize(size);
        ASSERT_TRUE(WaitUntil([&] { return w.d.princ.size() == size; }));
        EXPECT_TRUE(at_bottom()) << "right after the resize";
        ASSERT_TRUE(add_and_show(50));
        EXPECT_TRUE(at_bottom()) << "and with new lines";
    }

    bar->triggerAction(QAbstractSlider::SliderToMinimum);  // the agent reads back
    ASSERT_TRUE(add_and_show(50));
    w.d.princ.resize(700, 450);
    ASSERT_TRUE(add_and_show(50));
    EXPECT_EQ(bar->value(), 0) << "what the agent reads stays put";

    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    ASSERT_TRUE(add_and_show(50));
    EXPECT_TRUE(at_bottom());
}

TEST(LogModeGui, SalvaLogSaysWhereItSavedAndHowManyLines) {
    InTempDir here("daduzo_salvalog_");
    LogModeWindow w;
    w.d.log.GravaLog("Sistema =>", "Iniciando Login no Servidor");
    w.d.log.GravaLog("AMI =>", "Action: Login");
    QTest::mouseClick(Find<QPushButton>(w.d.princ, "Button11"), Qt::LeftButton);
    const std::string file = (here.dir / "Daduzo.log").string();
    ASSERT_TRUE(std::filesystem::exists(file));
    ASSERT_EQ(w.d.boxes.shown.size(), 1u);
    EXPECT_EQ(w.d.boxes.shown[0], "message:Log salvo em " + file + ": 4 linhas.");
}

// Outside log mode there is no log: F12 says so and writes no empty file.
TEST(LogModeGui, F12OutsideLogModeWritesNothingAndSaysWhy) {
    InTempDir here("daduzo_f12_");
    LogModeWindow w(false);
    w.d.princ.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.d.princ));
    QTest::keyClick(&w.d.princ, Qt::Key_F12);
    EXPECT_FALSE(std::filesystem::exists(here.dir / "Daduzo.log"));
    EXPECT_TRUE(w.d.boxes.shown.empty());
    EXPECT_EQ(Find<QLabel>(w.d.princ, "LFila")->text(),
              "O modo log está desligado (OnLog:=S no config.ini): não há log para salvar.");
}

// A line of a megabyte (an AMI header, a caller number in an answer) is one
// short row in the view and whole in the saved file.
TEST(LogModeGui, ALongLineIsCutInTheViewAndWholeInTheSavedFile) {
    InTempDir here("daduzo_longline_");
    LogModeWindow w;
    const std::string number(1 << 20, '7');
    w.d.log.GravaLog("HttpGet <= ", "bina!" + number + "!vendas");
    auto* memo1 = Find<LogView>(w.d.princ, "Memo1");
    ASSERT_TRUE(WaitUntil([&] { return !memo1->Waiting(); }));
    for (int row = 0; row < 2; ++row) {
        const QString shown = memo1->model()->index(row, 0).data().toString();
        EXPECT_LE(shown.size(), static_cast<qsizetype>(LogView::kRowBytes) + 1);
        EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
        EXPECT_TRUE(memo1->model()
                        ->index(row, 0)
                        .data(Qt::ToolTipRole)
                        .toString()
                        .contains("linha cortada"));
    }
    QTest::mouseClick(Find<QPushButton>(w.d.princ, "Button11"), Qt::LeftButton);
    std::ifstream in(here.dir / "Daduzo.log", std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), {});
    EXPECT_TRUE(saved.starts_with("HttpGet <=  bina!" + number + "!vendas\r\n"));
    EXPECT_EQ(saved.size(), 2 * number.size() + 56);
}

}  // namespace
}  // namespace daduzo::testing
