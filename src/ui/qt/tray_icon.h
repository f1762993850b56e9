#pragma once

#include <QObject>
#include <memory>
#include <string>

#include "ui/alert_view.h"

class QAction;
class QIcon;
class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace daduzo {

class MainWindow;

// The tray icon: the agent's state as icon and tooltip, a click that brings the
// main window forward, and a menu (show the window, the pause reasons or
// leaving the pause, answering mode, quit) whose entries are the main window's
// own actions. Created only where the desktop has a tray. User-interface
// thread only; the window must outlive it.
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
};

// The program's icon with a dot in the state's colour: red link down, grey
// logged out, green free, orange ringing, blue on a call, yellow paused.
QIcon TrayStateIcon(TrayState state);

// Brings the main window forward: shown, restored, raised, activated.
void RaiseWindow(QWidget& window);

}  // namespace daduzo
