// The real call list window: the grid from the server's list, and a double
// click that copies a number into the main window.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QWindow>

#include "gui_fixture.h"

namespace daduzo::testing {
namespace {

QStringList Row(const CallListWindow& lista, int r) {
    return {lista.Cell(0, r), lista.Cell(1, r), lista.Cell(2, r)};
}

QRect ItemRect(QTableWidget* grid, int row) {
    return grid->visualRect(grid->model()->index(row, 1));
}

TEST(CallListWindowGui, ShowsTheCallsAndCopiesANumber) {
    Desktop d;
    d.server.Answer(std::string(kScripts) + "cxListaAtendRamal.php",
                    HttpReply::Ok(R"([{"h":"09:10","a":"","b":"","f":"Vendas","n":"1133334444"},)"
                                  R"({"h":"09:12","a":"","b":"","f":"Dial","n":"2002"}])"));
    d.princ.show();
    QTest::mouseClick(Find<QPushButton>(d.princ, "SBLigacoes"), Qt::LeftButton);
    ASSERT_TRUE(d.lista.isVisible());
    EXPECT_EQ(d.lista.windowTitle(), "Lista ligações");
    EXPECT_EQ(d.Request(0).Param("ramal"), "2001");

    QTableWidget* grid = d.lista.StringGrid1();
    EXPECT_EQ(grid->columnCount(), 3);
    EXPECT_EQ(grid->columnWidth(2), 210);
    EXPECT_EQ(Row(d.lista, 0), (QStringList{"Hora", "Fila", "Numero"}));
    ASSERT_TRUE(WaitUntil([&] { return d.lista.Cell(0, 1) == "09:10"; }));
    EXPECT_EQ(Row(d.lista, 1), (QStringList{"09:10", "Vendas", "1133334444"}));
    EXPECT_EQ(Row(d.lista, 2), (QStringList{"09:12", "NoDAC", "2002"}));
    EXPECT_EQ(d.lista.RowCount(), 3) << "the header and a row per call";

    // The list belongs to the main window: no taskbar entry of its own.
    EXPECT_EQ(d.lista.parentWidget(), &d.princ);
    EXPECT_TRUE(d.lista.isWindow());

    // A click on the button while the list is open, behind another window,
    // brings it to the front, and does not query again.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &other; }));
    QTest::mouseClick(Find<QPushButton>(d.princ, "SBLigacoes"), Qt::LeftButton);
    EXPECT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &d.lista; }));
    EXPECT_EQ(d.server.RequestCount(), 1u);

    // A double click below the calls does nothing.
    const QPoint below(20, ItemRect(grid, 1).bottom() + 30);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, below);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, below);
    EXPECT_TRUE(d.lista.isVisible());

    // The second call is the grid's row 2, the table's row 1.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, ItemRect(grid, 1).center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, ItemRect(grid, 1).center());
    EXPECT_FALSE(d.lista.isVisible());
    EXPECT_EQ(Find<QLineEdit>(d.princ, "EditNumero")->text(), "2002");
    EXPECT_EQ(d.server.RequestCount(), 1u) << "picking a number sends nothing";
}

TEST(CallListWindowGui, FailedQueryShowsTheHeaderOnly) {
    Desktop d;
    d.server.Answer(std::string(kScripts) + "cxListaAtendRamal.php", HttpReply::Status(500));
    d.lista.show();
    EXPECT_EQ(Row(d.lista, 0), (QStringList{"Hora", "Fila", "Numero"}));
    EXPECT_EQ(d.lista.RowCount(), 1);
    // The failure is told in the main window's status area.
    auto* fila = Find<QLabel>(d.princ, "LFila");
    EXPECT_TRUE(
        WaitUntil([&] { return fila->text() == "Lista de ligações: o servidor não respondeu."; }));
    EXPECT_EQ(d.lista.RowCount(), 1);
    EXPECT_TRUE(d.errors.reports.empty());
}

// A thousand calls: every one can be scrolled to, under a header that stays,
// and picked.
TEST(CallListWindowGui, EveryCallIsReachableByScrolling) {
    Desktop d;
    std::string json = "[";
    for (int i = 0; i < 1000; ++i) {
        json += std::string(i ? "," : "") + R"({"h":"09:)" + std::to_string(10 + i % 50) +
                R"(","a":"","b":"","f":"Vendas","n":"55119)" + std::to_string(10000 + i) + "\"}";
    }
    d.server.Answer(std::string(kScripts) + "cxListaAtendRamal.php", HttpReply::Ok(json + "]"));
    d.princ.show();
    QTest::mouseClick(Find<QPushButton>(d.princ, "SBLigacoes"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d.lista));
    ASSERT_TRUE(WaitUntil([&] { return d.lista.RowCount() == 1001; }));
    EXPECT_EQ(d.lista.Cell(2, 1000), "5511910999");

    QTableWidget* grid = d.lista.StringGrid1();
    EXPECT_TRUE(WaitUntil([&] { return grid->verticalScrollBar()->isVisible(); }));
    // The agent drags the scroll bar to its end.
    grid->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_TRUE(WaitUntil([&] { return grid->viewport()->rect().contains(ItemRect(grid, 999)); }))
        << "the last call is in sight";
    const QRect last = ItemRect(grid, 999);
    EXPECT_TRUE(grid->horizontalHeader()->isVisible());
    EXPECT_EQ(grid->horizontalHeaderItem(2)->text(), "Numero");
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, last.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, last.center());
    EXPECT_FALSE(d.lista.isVisible());
    EXPECT_EQ(Find<QLineEdit>(d.princ, "EditNumero")->text(), "5511910999");
}

// No call, no row: nothing is selected; Escape closes the window.
TEST(CallListWindowGui, AnEmptyListSelectsNothingAndEscapeClosesIt) {
    Desktop d;
    d.server.Answer(std::string(kScripts) + "cxListaAtendRamal.php", HttpReply::Ok("[]"));
    d.princ.show();
    QTest::mouseClick(Find<QPushButton>(d.princ, "SBLigacoes"), Qt::LeftButton);
    d.lista.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d.lista));
    ASSERT_TRUE(d.server.WaitForRequests(1));
    QTest::qWait(200);
    QTableWidget* grid = d.lista.StringGrid1();
    EXPECT_EQ(d.lista.RowCount(), 1);
    EXPECT_TRUE(grid->selectedItems().isEmpty());
    EXPECT_EQ(d.lista.StringGrid1Row(), 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(d.lista.isVisible());
}

// The list opens beside the main window, not over its buttons, wherever the
// main window is.
TEST(CallListWindowGui, OpensBesideTheMainWindow) {
    Desktop d;
    d.server.Answer(std::string(kScripts) + "cxListaAtendRamal.php", HttpReply::Ok("[]"));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const QPoint at :
         {screen.topLeft() + QPoint(10, 10), screen.topRight() - QPoint(490, -10),
          screen.bottomLeft() - QPoint(-10, 140), screen.bottomRight() - QPoint(490, 140),
          // no side with room for all of it: a shorter list below
          screen.center() - QPoint(238, 60)}) {
        SCOPED_TRACE(at.x());
        d.princ.move(at);
        d.princ.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d.princ));
        QTest::mouseClick(Find<QPushButton>(d.princ, "SBLigacoes"), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d.lista));
        EXPECT_FALSE(d.lista.frameGeometry().intersects(d.princ.frameGeometry()));
        EXPECT_TRUE(screen.contains(d.lista.frameGeometry()));
        d.lista.hide();
    }
}

// The login dialog and the call list are dialogs of the main window: the
// window system keeps them with it (no taskbar entry of their own) and is
// asked for no maximise. The list can still be resized; the login dialog,
// whose fields do not move, cannot.
TEST(CallListWindowGui, TheLoginDialogAndTheListAreDialogsOfTheMainWindow) {
    Desktop d;
    d.princ.show();
    d.frmPrinc.SBLoginClick();
    d.frmPrinc.SBLigacoesClick();
    for (QWidget* w : {static_cast<QWidget*>(&d.login), static_cast<QWidget*>(&d.lista)}) {
        SCOPED_TRACE(w->objectName().toStdString());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        EXPECT_EQ(w->windowType(), Qt::Dialog);
        EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowCloseButtonHint));
        EXPECT_EQ(w->windowHandle()->transientParent(), d.princ.windowHandle());
    }
    EXPECT_EQ(d.login.minimumSize(), d.login.maximumSize());
    EXPECT_NE(d.lista.minimumSize(), d.lista.maximumSize());
}

}  // namespace
}  // namespace daduzo::testing
