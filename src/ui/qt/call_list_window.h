#pragma once

#include <QDialog>

#include "core/platform.h"
#include "ui/call_list_view.h"

class QTableWidget;

namespace daduzo {

class TfrmListaLig;

// The call list window frmListaLig: one read-only grid of 3 columns, row 0
// the header that stays in sight, a row per call below it, scrolled when
// they do not fit. Shown without blocking the main window; closing it
// (Escape too) only hides it. User-interface thread only.
class CallListWindow final : public QDialog, public CallListView {
    Q_OBJECT

  public:
    explicit CallListWindow(ErrorReport& errors);

    void SetPresenter(TfrmListaLig* presenter) { presenter_ = presenter; }

    void StringGrid1RowCount(int rows) override;
    void StringGrid1Cell(int col, int row, const std::string& text) override;
    int StringGrid1Row() const override;
    void Close() override { hide(); }

    QTableWidget* StringGrid1() const { return grid_; }
    // A cell's text by grid row (0 the header), and the grid's rows.
    QString Cell(int col, int row) const;
    int RowCount() const;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    ErrorReport& errors_;
    TfrmListaLig* presenter_ = nullptr;
    QTableWidget* grid_ = nullptr;
};

}  // namespace daduzo
