#pragma once

#include <QObject>

class QWidget;

namespace daduzo {

// The ICCCM urgency hint (the XUrgencyHint flag of WM_HINTS) of a window on
// X11, which window managers and taskbars that do not read
// _NET_WM_STATE_DEMANDS_ATTENTION show instead. Set on request, cleared as
// soon as the window is activated. Does nothing on other platforms.
// User-interface thread only; the window must outlive it.
class UrgencyHint final : public QObject {
    Q_OBJECT

  public:
    explicit UrgencyHint(QWidget& window);

    // Sets the hint until the window is next activated.
    void Set();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget& window_;
    bool set_ = false;
};

}  // namespace daduzo
