/*
 * Shows one link's state as a small icon beside a coloured label. Show maps the state's Look to an
 * icon resource and a colour through StyleOf and copies the texts into the label, tooltip and
 * accessibility fields. The constructor calls Show once, so both labels are filled from the start.
 */
#include "ui/qt/link_indicator_widget.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>

#include "ui/qt/qt_platform.h"
#include "ui/qt/widgets.h"

namespace daduzo {

namespace {

constexpr int kIconSize = 13;

struct Style {
    const char* icon;
    const char* colour;
};

// kWaiting, and any value the switch does not name, falls through to the grey waiting style.
Style StyleOf(LinkIndicator::Look look) {
    switch (look) {
        case LinkIndicator::Look::kOk:
            return {"link_ok", "#1f8a3b"};
        case LinkIndicator::Look::kRetrying:
            return {"link_retrying", "#a35f00"};
        case LinkIndicator::Look::kRefused:
            return {"link_refused", "#c00000"};
        case LinkIndicator::Look::kFailing:
            return {"link_failing", "#c00000"};
        case LinkIndicator::Look::kWaiting:
            break;
    }
    return {"link_waiting", "#666666"};
}

}  // namespace

LinkIndicatorWidget::LinkIndicatorWidget(QWidget* parent, const char* name, QRect geometry)
    : QWidget(parent) {
    setObjectName(QString::fromLatin1(name));
    setGeometry(geometry);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    icon_ = new QLabel(this);
    icon_->setObjectName(objectName() + QStringLiteral("Icon"));
    icon_->setFixedSize(kIconSize, kIconSize);
    icon_->setScaledContents(true);
    text_ = new QLabel(this);
    text_->setObjectName(objectName() + QStringLiteral("Text"));
    text_->setTextFormat(Qt::PlainText);
    SetBold(text_, 8);
    layout->addWidget(icon_);
    layout->addWidget(text_, 1);
    Show({});
}

void LinkIndicatorWidget::Show(const LinkIndicator& shown) {
    const Style style = StyleOf(shown.look);
    look_ = shown.look;
    // The SVG is rendered at the widget's device pixel ratio from ":/icons/<name>.svg", so it
    // stays sharp on high-density screens.
    icon_->setPixmap(QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(style.icon)))
                         .pixmap(QSize(kIconSize, kIconSize), devicePixelRatioF()));
    text_->setText(ToQ(shown.text));
    // The colour is set through a style sheet on the text label only; the icon carries its own
    // colours.
    text_->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(style.colour)));
    setToolTip(ToQ(shown.tooltip));
    setAccessibleName(ToQ(shown.state));
    setAccessibleDescription(ToQ(shown.tooltip));
}

}  // namespace daduzo
