#include "ui/qt/elided_label.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <algorithm>

namespace daduzo {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    // In a layout the label takes the room it is given, not its text's width.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setText(text);
}

void ElidedLabel::setText(const QString& text) {
    QLabel::setText(text);
    UpdateTip();
}

void ElidedLabel::SetKeptTail(KeptTail tail) {
    kept_tail_ = tail;
    UpdateTip();
    update();
}

// Measuring a text lays it all out: a caller number of a megabyte would hold
// the window for seconds. No more of it is measured than its width could hold
// in the narrowest characters, the kept tail aside.
QString ElidedLabel::ShownText() const {
    const QFontMetrics fm = fontMetrics();
    const int width = contentsRect().width();
    QString whole = text();
    const qsizetype fits = width / std::max(1, fm.horizontalAdvance(QLatin1Char('|')) / 2) + 1;
    const qsizetype kept =
        kept_tail_ ? std::clamp<qsizetype>(kept_tail_(whole), 0, std::min(whole.size(), fits)) : 0;
    if (whole.size() - kept > fits) whole = whole.left(fits) + QChar(0x2026) + whole.right(kept);
    if (fm.horizontalAdvance(whole) <= width) return whole;
    if (kept == 0) return fm.elidedText(whole, Qt::ElideRight, width);
    const QString tail = whole.right(kept);
    const QString head = fm.elidedText(whole.left(whole.size() - kept), Qt::ElideRight,
                                       width - fm.horizontalAdvance(tail));
    // No room even for "…": the tail alone, cut only if it cannot fit either.
    if (head.isEmpty()) return fm.elidedText(tail.trimmed(), Qt::ElideRight, width);
    return head + tail;
}

QSize ElidedLabel::minimumSizeHint() const {
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent* event) {
    UpdateTip();
    QFrame::paintEvent(event);
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(),
                          QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), ShownText(), foregroundRole());
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    UpdateTip();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) UpdateTip();
}

void ElidedLabel::UpdateTip() {
    constexpr qsizetype kTipChars = 1000;
    QString tip;
    if (ShownText() != text()) {
        tip = text().size() <= kTipChars ? text() : text().left(kTipChars) + QChar(0x2026);
    }
    if (toolTip() != tip) setToolTip(tip);
}

}  // namespace daduzo
