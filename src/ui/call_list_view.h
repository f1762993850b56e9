#pragma once

#include <string>

namespace daduzo {

// The call list window's grid as its presenter sees it: 3 columns, 16 rows,
// row 0 the header. Implemented by the Qt window and, in tests, by a recording
// view. User-interface thread only.
class CallListView {
  public:
    static constexpr int kColumns = 3;
    static constexpr int kRows = 16;

    virtual ~CallListView() = default;

    virtual void StringGrid1Cell(int col, int row, const std::string& text) = 0;
    // The grid's current row (the header row cannot be current).
    virtual int StringGrid1Row() const = 0;
    // Hides the window (it is never destroyed before the program ends).
    virtual void Close() = 0;
};

}  // namespace daduzo
