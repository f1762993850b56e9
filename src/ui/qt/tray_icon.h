#pragma once

#include <QObject>
#include <memory>
#include <string>

#include "ui/alert_view.h"

class QAction;
class QIcon;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class QWidget;

namespace daduzo {

class MainWindow;

// The tray icon: the agent's state as icon (blinking while a call rings) and
// tooltip, a click that brings the main window forward, and a menu (show the
// window, the pause reasons or leaving the pause, answering mode, quit) whose
// entries are the main window's own actions. Created only where the desktop
// has a tray. User-interface thread only; the window must outlive it.
class TrayIcon final : public QObject {
    Q_OBJECT

  public:
    explicit TrayIcon(MainWindow& window);
    ~TrayIcon() override;

    void Show(TrayState state, const std::string& tooltip);

    QSystemTrayIcon& Icon() const { return *icon_; }
    QMenu& Menu() const { return *menu_; }

  private:
    void ShowPauseEntries();

    MainWindow& window_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    QAction* pause_reasons_ = nullptr;
    QAction* leave_pause_ = nullptr;
    bool paused_ = false;
    QTimer* blink_ = nullptr;  // runs while a call rings
    bool blink_phase_ = false;
};

// The program's icon with a badge whose sign and colour tell the state apart:
// a cross on red for a link down, a bar on grey logged out, a tick on green
// free, a bell on orange ringing, a handset on blue on a call, pause bars on
// amber paused. The blinking phase of ringing swaps the badge's colours.
QIcon TrayStateIcon(TrayState state, bool blink = false);

// Brings the main window forward: shown, restored, raised, activated.
void RaiseWindow(QWidget& window);

}  // namespace daduzo
