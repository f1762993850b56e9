#pragma once

#include <string>

namespace daduzo {

// The call list window's grid as its presenter sees it: 3 columns, row 0 the
// header, then one row per call. Implemented by the Qt window and, in tests,
// by a recording view. User-interface thread only.
class CallListView {
  public:
    static constexpr int kColumns = 3;

    virtual ~CallListView() = default;

    // The number of rows, the header's included; new rows are blank.
    virtual void StringGrid1RowCount(int rows) = 0;
    virtual void StringGrid1Cell(int col, int row, const std::string& text) = 0;
    // The grid's current row (the header row cannot be current); 0 for none.
    virtual int StringGrid1Row() const = 0;
    // Hides the window (it is never destroyed before the program ends).
    virtual void Close() = 0;
};

}  // namespace daduzo
