#include "ui/qt/widgets.h"

#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QScreen>
#include <QToolButton>
#include <QWindow>
#include <algorithm>

#include "ui/qt/elided_label.h"

// The icons live in a static library: their resource must be registered by hand.
static void InitIconResource() {
    Q_INIT_RESOURCE(icons);
}

namespace daduzo {

QFrame* MakePanel(QWidget* parent, const char* name, int height) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setFixedHeight(height);
    return panel;
}

ElidedLabel* MakeLabel(QWidget* parent, const char* name, const char* text, QRect geometry) {
    auto* label = new ElidedLabel(QString::fromUtf8(text), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(geometry);
    return label;
}

QIcon Icon(const char* icon) {
    static const bool registered = (InitIconResource(), true);
    (void)registered;
    return QIcon(QStringLiteral(":/icons/") + QString::fromLatin1(icon) + QStringLiteral(".svg"));
}

QIcon ProgramIcon() {
    return Icon("daduzo");
}

QToolButton* MakeIconButton(QWidget* parent, const char* name, const char* icon, QRect geometry,
                            const char* hint) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(geometry);
    button->setAutoRaise(true);
    button->setIcon(Icon(icon));
    button->setIconSize(geometry.size() - QSize(6, 6));
    if (*hint) button->setToolTip(QString::fromUtf8(hint));
    return button;
}

QLabel* MakeImage(QWidget* parent, const char* name, const char* icon, QRect geometry) {
    auto* image = new QLabel(parent);
    image->setObjectName(QString::fromLatin1(name));
    image->setGeometry(geometry);
    image->setPixmap(Icon(icon).pixmap(geometry.size(), parent->devicePixelRatioF()));
    image->setScaledContents(true);
    return image;
}

void SetBold(QWidget* w, int point_size) {
    QFont f = w->font();
    f.setBold(true);
    if (point_size > 0) f.setPointSize(point_size);
    w->setFont(f);
}

void PlaceBeside(QWidget& window, const QWidget& anchor) {
    const QScreen* screen = anchor.screen();
    if (!screen) return;
    const QRect room = screen->availableGeometry();
    // The platform's frame, asked afresh: QWidget keeps the first one it saw.
    const QWindow* handle = anchor.windowHandle();
    const QRect a =
        handle ? anchor.geometry().marginsAdded(handle->frameMargins()) : anchor.frameGeometry();
    // A hidden window's frame is not known yet: the anchor's stands for it,
    // with room for the handles a resizable window may get and the fixed-size
    // anchor lacks (a window manager would push the window back onto them).
    constexpr int kHandles = 8;
    const QSize frame = a.size() - anchor.size() + QSize(kHandles, kHandles);
    const QSize outer = window.size() + frame;
    if (outer.width() > room.width() || outer.height() > room.height()) return;
    // Each side: the room it leaves across the anchor, and where the window
    // goes there, slid along the anchor's edge to stay on the screen.
    struct Side {
        int room;
        int need;
        bool across_x;  // beside (right, left) rather than below or above
        int x, y;
    };
    const int slide_x = std::clamp(a.left(), room.left(), room.right() + 1 - outer.width());
    const int slide_y = std::clamp(a.top(), room.top(), room.bottom() + 1 - outer.height());
    const Side sides[] = {
        {room.right() - a.right(), outer.width(), true, a.right() + 1, slide_y},
        {a.left() - room.left(), outer.width(), true, a.left() - outer.width(), slide_y},
        {room.bottom() - a.bottom(), outer.height(), false, slide_x, a.bottom() + 1},
        {a.top() - room.top(), outer.height(), false, slide_x, a.top() - outer.height()},
    };
    for (const Side& s : sides) {
        if (s.room >= s.need) return window.move(s.x, s.y);
    }
    // No side has room for all of it: the roomiest side, if it holds at
    // least half, takes it made smaller. Otherwise the window system decides.
    const Side* best = &sides[0];
    for (const Side& s : sides) {
        if (s.room * best->need > best->room * s.need) best = &s;
    }
    if (2 * best->room < best->need) return;
    const int cut = best->need - best->room;
    if (best->across_x) {
        window.resize(window.width() - cut, window.height());
        window.move(best->x < a.left() ? room.left() : best->x, best->y);
    } else {
        window.resize(window.width(), window.height() - cut);
        window.move(best->x, best->y < a.top() ? room.top() : best->y);
    }
}

void ShowWindow(QWidget* w) {
    if (!w) return;
    if (w->isMinimized()) {
        w->showNormal();
    } else if (!w->isVisible()) {
        w->show();
    }
    w->raise();
    w->activateWindow();
}

}  // namespace daduzo
