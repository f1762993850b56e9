#include "ui/qt/widgets.h"

#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QToolButton>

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
