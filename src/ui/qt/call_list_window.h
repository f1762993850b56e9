#pragma once

#include <QWidget>

#include "core/platform.h"
#include "ui/call_list_view.h"

class QTableWidget;

namespace daduzo {

class TfrmListaLig;

// The call list window frmListaLig: one read-only grid, 3 columns by 16 rows,
// row 0 the header. Shown without blocking the main window; closing it only
// hides it. User-interface thread only.
class CallListWindow final : public QWidget, public CallListView {
    Q_OBJECT

  public:
    explicit CallListWindow(ErrorReport& errors);

    void SetPresenter(TfrmListaLig* presenter) { presenter_ = presenter; }

    void StringGrid1Cell(int col, int row, const std::string& text) override;
    int StringGrid1Row() const override;
    void Close() override { hide(); }

    QTableWidget* StringGrid1() const { return grid_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    ErrorReport& errors_;
    TfrmListaLig* presenter_ = nullptr;
    QTableWidget* grid_ = nullptr;
};

}  // namespace daduzo
