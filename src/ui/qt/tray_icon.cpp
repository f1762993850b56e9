#include "ui/qt/tray_icon.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>

#include "ui/qt/main_window.h"
#include "ui/qt/qt_platform.h"
#include "ui/qt/widgets.h"

namespace daduzo {

QIcon TrayStateIcon(TrayState state) {
    static const QColor kColours[] = {
        QColor(0xd0, 0x20, 0x20),  // link down: red
        QColor(0x80, 0x80, 0x80),  // logged out: grey
        QColor(0x20, 0xa0, 0x40),  // free: green
        QColor(0xe0, 0x70, 0x00),  // ringing: orange
        QColor(0x1f, 0x6f, 0xb8),  // on a call: blue
        QColor(0xe0, 0xb0, 0x00),  // paused: yellow
    };
    QPixmap pixmap = ProgramIcon().pixmap(64, 64);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 4));
    painter.setBrush(kColours[static_cast<int>(state)]);
    painter.drawEllipse(QRectF(34, 34, 28, 28));
    return QIcon(pixmap);
}

void RaiseWindow(QWidget& window) {
    if (window.isMinimized()) {
        window.showNormal();
    } else {
        window.show();
    }
    window.raise();
    window.activateWindow();
}

TrayIcon::TrayIcon(MainWindow& window)
    : window_(window),
      menu_(std::make_unique<QMenu>()),
      icon_(std::make_unique<QSystemTrayIcon>()) {
    menu_->setObjectName(QStringLiteral("TrayMenu"));
    QAction* show = menu_->addAction(QStringLiteral("Mostrar o Daduzo"));
    connect(show, &QAction::triggered, this, [this] { RaiseWindow(window_); });
    menu_->addSeparator();
    QMenu* reasons = window_.PopupMenu1();
    pause_reasons_ = reasons->menuAction();
    pause_reasons_->setText(QStringLiteral("Pausa"));
    menu_->addAction(pause_reasons_);
    // The pause key's action, under its own name; "\t" shows the key without
    // binding it a second time.
    QAction* pause_key = window_.KeyAction(QStringLiteral("SBPause"));
    leave_pause_ = menu_->addAction(QStringLiteral("Sair da pausa\t") +
                                    pause_key->shortcut().toString(QKeySequence::NativeText));
    connect(leave_pause_, &QAction::triggered, pause_key, &QAction::trigger);
    menu_->addAction(window_.KeyAction(QStringLiteral("SBModoAtendimento")));
    menu_->addSeparator();
    QAction* quit = menu_->addAction(QStringLiteral("Sair"));
    connect(quit, &QAction::triggered, &window_, &QWidget::close);

    connect(menu_.get(), &QMenu::aboutToShow, this, &TrayIcon::ShowPauseEntries);
    icon_->setContextMenu(menu_.get());
    connect(icon_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason why) {
                if (why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::DoubleClick) {
                    RaiseWindow(window_);
                }
            });
    Show(TrayState::kLinkDown, "");
    icon_->show();
}

TrayIcon::~TrayIcon() {
    // The pause reasons belong to the main window's menu.
    menu_->removeAction(pause_reasons_);
}

void TrayIcon::Show(TrayState state, const std::string& tooltip) {
    icon_->setIcon(TrayStateIcon(state));
    icon_->setToolTip(ToQ(tooltip));
    paused_ = state == TrayState::kPaused;
    ShowPauseEntries();
}

// The reasons arrive after the icon is made, and only once the link is up.
void TrayIcon::ShowPauseEntries() {
    pause_reasons_->setVisible(!paused_ && !window_.PopupMenu1()->isEmpty());
    leave_pause_->setVisible(paused_);
}

}  // namespace daduzo
