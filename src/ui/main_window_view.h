#pragma once

namespace daduzo {

// What only the main window's own handlers do, beyond the display elements
// that other parts write through MainView. Implemented by the Qt main window
// and, in tests, by a recording view. User-interface thread only.
class MainWindowView {
  public:
    virtual ~MainWindowView() = default;

    // Makes the login dialog, the main window and the call list, in this
    // order, stay on top of other windows (or normal windows again).
    virtual void StayOnTop(bool on) = 0;
    // Pops up PopupMenu1 with its top-left corner at SBPause's bottom-left.
    virtual void PopupMenu1AtSBPause() = 0;
    // Make frmLogin / frmListaLig visible without blocking; no-op when visible.
    virtual void ShowLogin() = 0;
    virtual void ShowListaLig() = 0;
};

}  // namespace daduzo
