/*
 * Shows the program in the system tray. TrayStateIcon paints the program's icon with a round
 * badge, whose colour and sign give the state. TrayIcon shows that icon and blinks it with a timer
 * while a call rings. Its context menu reuses the main window's pause-reason menu and the actions
 * behind its SBPause and SBModoAtendimento keys. Show sets the state and tooltip. ShowPauseEntries
 * runs after each Show and again before the menu opens, and it shows either the reasons or the
 * entry that leaves a pause.
 */
#include "ui/qt/tray_icon.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QTimer>

#include "ui/qt/main_window.h"
#include "ui/qt/qt_platform.h"
#include "ui/qt/widgets.h"

namespace daduzo {

namespace {

constexpr int kBlinkMs = 500;

// One of the program's icons in a single colour.
QPixmap Tinted(const char* icon, int size, const QColor& colour) {
    QPixmap pixmap = Icon(icon).pixmap(size, size);
    QPainter painter(&pixmap);
    // SourceIn keeps only the icon's alpha, so the fill colours every opaque pixel and leaves
    // transparent ones clear.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), colour);
    return pixmap;
}

// The state's sign, drawn in `ink` inside the badge's square.
void DrawSign(QPainter& p, TrayState state, const QRectF& r, const QColor& ink) {
    // Coordinates are in tenths of the square's width, so the sign scales with the badge. With the
    // 35-pixel square that TrayStateIcon passes, u is 3.5 and the pen is 5.6 pixels wide.
    const qreal u = r.width() / 10;
    QPen pen(ink, 1.6 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setBrush(Qt::NoBrush);
    p.setPen(pen);
    const QPointF o = r.topLeft();
    switch (state) {
        case TrayState::kLinkDown:  // a cross
            p.drawLine(o + QPointF(3 * u, 3 * u), o + QPointF(7 * u, 7 * u));
            p.drawLine(o + QPointF(7 * u, 3 * u), o + QPointF(3 * u, 7 * u));
            break;
        case TrayState::kLoggedOut:  // a bar: no entry
            p.drawLine(o + QPointF(2.5 * u, 5 * u), o + QPointF(7.5 * u, 5 * u));
            break;
        case TrayState::kFree:  // a tick
            p.drawPolyline(QPolygonF{o + QPointF(2.6 * u, 5.2 * u), o + QPointF(4.4 * u, 7 * u),
                                     o + QPointF(7.6 * u, 3.2 * u)});
            break;
        case TrayState::kRinging:
            // Bitmap signs are inset by one unit on each side and tinted to the ink colour.
            p.drawPixmap(r.adjusted(u, u, -u, -u).toRect(), Tinted("bell", 64, ink));
            break;
        case TrayState::kOnCall:
            p.drawPixmap(r.adjusted(u, u, -u, -u).toRect(), Tinted("handset_green", 64, ink));
            break;
        case TrayState::kPaused:  // two bars
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            p.drawRoundedRect(QRectF(o + QPointF(2.8 * u, 2.5 * u), QSizeF(1.6 * u, 5 * u)), u / 3,
                              u / 3);
            p.drawRoundedRect(QRectF(o + QPointF(5.6 * u, 2.5 * u), QSizeF(1.6 * u, 5 * u)), u / 3,
                              u / 3);
            break;
    }
}

}  // namespace

QIcon TrayStateIcon(TrayState state, bool blink) {
    static const QColor kColours[] = {
        QColor(0xd0, 0x20, 0x20),  // link down: red
        QColor(0x70, 0x70, 0x70),  // logged out: grey
        QColor(0x20, 0xa0, 0x40),  // free: green
        QColor(0xe0, 0x70, 0x00),  // ringing: orange
        QColor(0x1f, 0x6f, 0xb8),  // on a call: blue
        QColor(0xb0, 0x78, 0x00),  // paused: amber
    };
    // The table is indexed by static_cast<int>(state), so each entry's place must match its
    // state's numeric value in TrayState.
    const QColor colour = kColours[static_cast<int>(state)];
    // The blinking phase swaps the badge's colours.
    const QColor fill = blink ? QColor(Qt::white) : colour;
    const QColor ink = blink ? colour : QColor(Qt::white);
    QPixmap pixmap = ProgramIcon().pixmap(64, 64);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // A 41-pixel circle in the lower right of the 64-pixel icon, from 22 to 63 on each axis. The
    // sign gets the 35-pixel square inside it.
    const QRectF badge(22, 22, 41, 41);
    painter.setPen(QPen(blink ? colour : QColor(Qt::white), 3));
    painter.setBrush(fill);
    painter.drawEllipse(badge);
    DrawSign(painter, state, badge.adjusted(3, 3, -3, -3), ink);
    return QIcon(pixmap);
}

void RaiseWindow(QWidget& window) {
    // show() leaves a minimised window minimised, so it is restored with showNormal before it is
    // raised and activated.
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
    // The tray menu holds the window's own pause-reason menu through its menuAction, so both menus
    // offer the same entries.
    pause_reasons_ = reasons->menuAction();
    pause_reasons_->setText(QStringLiteral("Pausa"));
    menu_->addAction(pause_reasons_);
    // The pause key's action, under its own name; "\t" shows the key without
    // binding it a second time.
    QAction* pause_key = window_.KeyAction(QStringLiteral("SBPause"));
    leave_pause_ = menu_->addAction(QStringLiteral("Sair da pausa\t") +
                                    pause_key->shortcut().toString(QKeySequence::NativeText));
    // Choosing the entry triggers the window's action, so it runs the same handler as the key.
    connect(leave_pause_, &QAction::triggered, pause_key, &QAction::trigger);
    menu_->addAction(window_.KeyAction(QStringLiteral("SBModoAtendimento")));
    menu_->addSeparator();
    QAction* quit = menu_->addAction(QStringLiteral("Sair"));
    // Sair goes through the window's close, so its closeEvent runs as it does for any other close.
    connect(quit, &QAction::triggered, &window_, &QWidget::close);

    // Refreshing before the menu opens picks up pause reasons added to the window's menu since the
    // last Show.
    connect(menu_.get(), &QMenu::aboutToShow, this, &TrayIcon::ShowPauseEntries);
    icon_->setContextMenu(menu_.get());
    connect(icon_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason why) {
                // Only a click or a double click raises the window. Other activations, such as the
                // context-menu click, are left to Qt.
                if (why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::DoubleClick) {
                    RaiseWindow(window_);
                }
            });
    blink_ = new QTimer(this);
    blink_->setInterval(kBlinkMs);
    // Only this timer alternates the ringing icon; Show only starts or stops it.
    connect(blink_, &QTimer::timeout, this, [this] {
        blink_phase_ = !blink_phase_;
        icon_->setIcon(TrayStateIcon(TrayState::kRinging, blink_phase_));
    });
    // Until the first Show from outside, the icon shows the link-down state with no tooltip.
    Show(TrayState::kLinkDown, "");
    icon_->show();
}

// menu_ still exists here, so the borrowed action can be taken out of it before menu_ is
// destroyed.
TrayIcon::~TrayIcon() {
    // The pause reasons belong to the main window's menu.
    menu_->removeAction(pause_reasons_);
}

// A ringing call blinks until the state changes.
void TrayIcon::Show(TrayState state, const std::string& tooltip) {
    const bool ringing = state == TrayState::kRinging;
    // Only a change into or out of ringing resets the phase and starts or stops the timer.
    // Repeated ringing states leave the blink at its own pace.
    if (ringing != blink_->isActive()) {
        blink_phase_ = false;
        if (ringing) {
            blink_->start();
        } else {
            blink_->stop();
        }
    }
    // On entering ringing, the phase was just reset, so the badge first shows its normal colours.
    icon_->setIcon(TrayStateIcon(state, ringing && blink_phase_));
    icon_->setToolTip(ToQ(tooltip));
    paused_ = state == TrayState::kPaused;
    ShowPauseEntries();
}

// The reasons arrive after the icon is made, and only once the link is up.
void TrayIcon::ShowPauseEntries() {
    // Reasons are offered only while not paused and only when the window's menu has any. Leaving a
    // pause is offered only while paused.
    pause_reasons_->setVisible(!paused_ && !window_.PopupMenu1()->isEmpty());
    leave_pause_->setVisible(paused_);
}

}  // namespace daduzo
