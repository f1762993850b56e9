// Log mode's window: a line too long for a view.
#include <gtest/gtest.h>

#include <QPushButton>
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
    Desktop d;
};

// A line of a megabyte (an AMI header, a caller number in an answer) is one
// short row in the view and whole in the saved file.
TEST(LogModeGui, ALongLineIsCutInTheViewAndWholeInTheSavedFile) {
    InTempDir here("daduzo_longline_");
    LogModeWindow w;
    const std::string number(1 << 20, '7');
    w.d.log.GravaLog("HttpGet <= ", "bina!" + number + "!vendas");
    auto* memo1 = Find<LogView>(w.d.princ, "Memo1");
    ASSERT_TRUE(WaitUntil([&] { return memo1->model()->rowCount() == 2; }));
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
