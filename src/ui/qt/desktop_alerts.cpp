#include "ui/qt/desktop_alerts.h"

#include <QApplication>
#include <QSystemTrayIcon>

#include "ui/qt/call_notifier.h"
#include "ui/qt/main_window.h"
#include "ui/qt/tray_icon.h"
#include "ui/qt/urgency_hint.h"

namespace daduzo {

DesktopAlerts::DesktopAlerts(MainWindow& window, QDBusConnection bus)
    : window_(window),
      notifier_(std::make_unique<CallNotifier>(std::move(bus), [this] { RaiseWindow(window_); })),
      urgency_(std::make_unique<UrgencyHint>(window)) {}

DesktopAlerts::~DesktopAlerts() = default;

// A desktop whose tray appears later gets the icon at the next change.
void DesktopAlerts::Tray(TrayState state, const std::string& tooltip) {
    if (!tray_) {
        if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
        tray_ = std::make_unique<TrayIcon>(window_);
    }
    tray_->Show(state, tooltip);
}

void DesktopAlerts::Notify(const IncomingCall& call) {
    notifier_->Notify(call);
}

void DesktopAlerts::Withdraw() {
    notifier_->Withdraw();
}

// The window manager's attention state and the ICCCM urgency hint, which
// some window managers read instead; an active window is left alone (Qt does
// nothing for it either). A window manager may refuse the raise: the hints
// stay until the window is activated.
void DesktopAlerts::Attention(bool raise) {
    if (window_.isMinimized() || !window_.isActiveWindow()) {
        QApplication::alert(&window_);
        urgency_->Set();
    }
    if (raise) RaiseWindow(window_);
}

}  // namespace daduzo
