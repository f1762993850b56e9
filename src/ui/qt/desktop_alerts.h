#pragma once

#include <QDBusConnection>
#include <memory>

#include "ui/alert_view.h"

namespace daduzo {

class CallNotifier;
class MainWindow;
class TrayIcon;
class UrgencyHint;

// The desktop's cues for CallAlert: the tray icon (made on first use, and
// only where the desktop has a tray), notifications on the given bus, and the
// main window's attention request (with the urgency hint on X11). User-interface thread only; the
// window must outlive it.
class DesktopAlerts final : public AlertView {
  public:
    DesktopAlerts(MainWindow& window, QDBusConnection bus);
    ~DesktopAlerts() override;

    void Tray(TrayState state, const std::string& tooltip) override;
    void Notify(const IncomingCall& call) override;
    void Withdraw() override;
    void Attention(bool raise) override;

    // Null while no tray icon exists.
    TrayIcon* Icon() const { return tray_.get(); }

  private:
    MainWindow& window_;
    std::unique_ptr<CallNotifier> notifier_;
    std::unique_ptr<TrayIcon> tray_;
    std::unique_ptr<UrgencyHint> urgency_;
};

}  // namespace daduzo
