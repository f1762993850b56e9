// The real call list window: the grid from the server's list, and a double
// click that copies a number into the main window.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "gui_fixture.h"

namespace daduzo::testing {
namespace {

QStringList Row(QTableWidget* grid, int r) {
    return {grid->item(r, 0)->text(), grid->item(r, 1)->text(), grid->item(r, 2)->text()};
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
    EXPECT_EQ(grid->rowCount(), 16);
    EXPECT_EQ(grid->columnCount(), 3);
    EXPECT_EQ(grid->columnWidth(2), 210);
    EXPECT_EQ(Row(grid, 0), (QStringList{"Hora", "Fila", "Numero"}));
    ASSERT_TRUE(WaitUntil([&] { return grid->item(1, 0)->text() == "09:10"; }));
    EXPECT_EQ(Row(grid, 1), (QStringList{"09:10", "Vendas", "1133334444"}));
    EXPECT_EQ(Row(grid, 2), (QStringList{"09:12", "NoDAC", "2002"}));
    EXPECT_EQ(Row(grid, 3), (QStringList{"", "", ""}));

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

    // A double click on an empty row does nothing.
    auto cell_centre = [&](int r) { return grid->visualRect(grid->model()->index(r, 1)).center(); };
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell_centre(5));
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell_centre(5));
    EXPECT_TRUE(d.lista.isVisible());

    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell_centre(2));
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell_centre(2));
    EXPECT_FALSE(d.lista.isVisible());
    EXPECT_EQ(Find<QLineEdit>(d.princ, "EditNumero")->text(), "2002");
    EXPECT_EQ(d.server.RequestCount(), 1u) << "picking a number sends nothing";
}

TEST(CallListWindowGui, FailedQueryShowsTheHeaderOnly) {
    Desktop d;
    d.server.Answer(std::string(kScripts) + "cxListaAtendRamal.php", HttpReply::Status(500));
    d.lista.show();
    QTableWidget* grid = d.lista.StringGrid1();
    EXPECT_EQ(Row(grid, 0), (QStringList{"Hora", "Fila", "Numero"}));
    EXPECT_EQ(Row(grid, 1), (QStringList{"", "", ""}));
    // The failure is told in the main window's status area.
    auto* fila = Find<QLabel>(d.princ, "LFila");
    EXPECT_TRUE(
        WaitUntil([&] { return fila->text() == "Lista de ligações: o servidor não respondeu."; }));
    EXPECT_EQ(Row(grid, 1), (QStringList{"", "", ""}));
    EXPECT_TRUE(d.errors.reports.empty());
}

}  // namespace
}  // namespace daduzo::testing
