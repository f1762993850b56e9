/*
 * Builds the call list dialog around one QTableWidget and translates the presenter's grid
 * coordinates, where row 0 is the header, into table rows that sit one lower. The presenter sizes
 * the grid with StringGrid1RowCount, fills it with StringGrid1Cell and reads the selected row back
 * through StringGrid1Row. Double-clicks and non-spontaneous show events go back to the presenter
 * through RunGuarded, and nothing is forwarded while no presenter is set.
 */
#include "ui/qt/call_list_window.h"

#include <QHeaderView>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/frm_lista_lig.h"
#include "ui/qt/qt_event_loop.h"
#include "ui/qt/qt_platform.h"

namespace daduzo {

namespace {
constexpr int kRowHeight = 20;
}

CallListWindow::CallListWindow(ErrorReport& errors) : errors_(errors) {
    setObjectName(QStringLiteral("frmListaLig"));
    setWindowTitle(QStringLiteral("Lista ligações"));
    // Closing this dialog does not count toward quitting the application when it is the last
    // window closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(506, 357);

    // The grid's row 0 is the table's header, which stays in sight while the
    // calls scroll under it; grid row r is table row r - 1.
    grid_ = new QTableWidget(0, kColumns, this);
    grid_->setObjectName(QStringLiteral("StringGrid1"));
    grid_->verticalHeader()->hide();
    grid_->verticalHeader()->setMinimumSectionSize(kRowHeight);
    grid_->verticalHeader()->setDefaultSectionSize(kRowHeight);
    grid_->horizontalHeader()->setFixedHeight(kRowHeight);
    grid_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grid_->horizontalHeader()->setHighlightSections(false);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::ContiguousSelection);
    grid_->setShowGrid(true);
    QFont f = grid_->font();
    f.setPointSize(12);
    grid_->setFont(f);
    grid_->horizontalHeader()->setFont(f);
    const int widths[kColumns] = {124, 160, 210};
    for (int c = 0; c < kColumns; ++c) {
        grid_->setHorizontalHeaderItem(c, new QTableWidgetItem);
        grid_->setColumnWidth(c, widths[c]);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grid_);

    connect(grid_, &QTableWidget::cellDoubleClicked, this, [this](int, int) {
        if (presenter_) RunGuarded(errors_, [this] { presenter_->StringGrid1DblClick(); });
    });
}

// `rows` counts the header, so 4 gives 3 table rows, and 1 or less gives none. Only rows added
// here get new items, which can be selected but not edited; rows that remain keep their text.
void CallListWindow::StringGrid1RowCount(int rows) {
    const int before = grid_->rowCount();
    grid_->setRowCount(std::max(rows - 1, 0));
    for (int r = before; r < grid_->rowCount(); ++r) {
        for (int c = 0; c < kColumns; ++c) {
            auto* item = new QTableWidgetItem;
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            grid_->setItem(r, c, item);
        }
    }
}

void CallListWindow::StringGrid1Cell(int col, int row, const std::string& text) {
    // Row 0 writes the header item; a row or column past the grid finds no item and the text is
    // dropped.
    QTableWidgetItem* item =
        row == 0 ? grid_->horizontalHeaderItem(col) : grid_->item(row - 1, col);
    if (item) item->setText(ToQ(text));
}

int CallListWindow::StringGrid1Row() const {
    // With no current row Qt returns -1, so the result is 0, the header's grid row.
    return grid_->currentRow() + 1;
}

QString CallListWindow::Cell(int col, int row) const {
    const QTableWidgetItem* item =
        row == 0 ? grid_->horizontalHeaderItem(col) : grid_->item(row - 1, col);
    return item ? item->text() : QString();
}

int CallListWindow::RowCount() const {
    return grid_->rowCount() + 1;
}

void CallListWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous shows, such as the window system restoring the window, are skipped, so FormShow
    // runs only when the program shows it.
    if (event->spontaneous()) return;
    if (presenter_) RunGuarded(errors_, [this] { presenter_->FormShow(); });
}

}  // namespace daduzo
