#include "ui/qt/call_list_window.h"

#include <QHeaderView>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

#include "ui/frm_lista_lig.h"
#include "ui/qt/qt_event_loop.h"
#include "ui/qt/qt_platform.h"

namespace daduzo {

CallListWindow::CallListWindow(ErrorReport& errors) : errors_(errors) {
    setObjectName(QStringLiteral("frmListaLig"));
    setWindowTitle(QStringLiteral("Lista ligações"));
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(506, 357);

    grid_ = new QTableWidget(kRows, kColumns, this);
    grid_->setObjectName(QStringLiteral("StringGrid1"));
    // Row 0 is the grid's own header row, written like any other cell.
    grid_->horizontalHeader()->hide();
    grid_->verticalHeader()->hide();
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::ContiguousSelection);
    grid_->setShowGrid(true);
    QFont f = grid_->font();
    f.setPointSize(12);
    grid_->setFont(f);
    grid_->verticalHeader()->setMinimumSectionSize(20);
    const int widths[kColumns] = {124, 160, 210};
    for (int c = 0; c < kColumns; ++c) grid_->setColumnWidth(c, widths[c]);
    for (int r = 0; r < kRows; ++r) {
        grid_->setRowHeight(r, 20);
        for (int c = 0; c < kColumns; ++c) {
            auto* item = new QTableWidgetItem;
            if (r == 0) {
                item->setFlags(Qt::ItemIsEnabled);
                item->setBackground(palette().button());
            } else {
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            }
            grid_->setItem(r, c, item);
        }
    }
    grid_->setCurrentCell(1, 0);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grid_);

    connect(grid_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        if (row > 0 && presenter_)
            RunGuarded(errors_, [this] { presenter_->StringGrid1DblClick(); });
    });
}

void CallListWindow::StringGrid1Cell(int col, int row, const std::string& text) {
    grid_->item(row, col)->setText(ToQ(text));
}

int CallListWindow::StringGrid1Row() const {
    return grid_->currentRow();
}

void CallListWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;
    if (presenter_) RunGuarded(errors_, [this] { presenter_->FormShow(); });
}

}  // namespace daduzo
