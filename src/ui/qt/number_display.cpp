#include "ui/qt/number_display.h"

#include <QLabel>
#include <QTimer>
#include <algorithm>

#include "ui/qt/elided_label.h"
#include "ui/qt/widgets.h"

namespace daduzo {

namespace {

constexpr int kMargin = 6;
constexpr int kGap = 6;
constexpr int kImage = 24;
constexpr int kImageGap = 2;
constexpr int kRingPulseMs = 500;
const char kMaroon[] = "color: #800000;";

// The panel's look; a ringing call adds a pulsing orange border that no other
// state uses, and keeps the panel's colours.
QString Shape2Style(int border_px, const char* border_colour) {
    return QStringLiteral(
               "#Shape2 { background: rgb(198, 235, 255); border: %1px solid %2;"
               " border-radius: 9px; }")
        .arg(border_px)
        .arg(QLatin1String(border_colour));
}

// The pause clock reads "<reason> - mm:ss": the clock and its " - " stay.
qsizetype PauseClockTail(const QString& text) {
    const qsizetype at = text.lastIndexOf(QStringLiteral(" - "));
    return at < 0 ? 0 : text.size() - at;
}

// "suporte chamando": the queue's name is cut before the word that says the
// call rings, with the space before that word.
qsizetype RingingWordTail(const QString& text) {
    qsizetype at = text.indexOf(QStringLiteral("chamando"), 0, Qt::CaseInsensitive);
    if (at < 0) return 0;
    while (at > 0 && text[at - 1].isSpace()) --at;
    return text.size() - at;
}

int TextWidth(const ElidedLabel* label, const QString& text) {
    // One pixel more: a text exactly as wide as its label may still be cut
    // by rounding in the font's metrics.
    return text.isEmpty() ? 0 : label->fontMetrics().horizontalAdvance(text) + 1;
}

// The narrowest a label may become without cutting its kept tail.
int KeptWidth(const ElidedLabel* label, const QString& text, qsizetype tail) {
    if (tail <= 0 || tail >= text.size()) return TextWidth(label, text);
    return TextWidth(label, QStringLiteral("\u2026") + text.right(tail));
}

}  // namespace

NumberDisplay::NumberDisplay(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("Shape2"));
    setStyleSheet(Shape2Style(1, "#8fb8d0"));
    numero_ = MakeLabel(this, "LNumero", "", {});
    numero_->setAlignment(Qt::AlignCenter);
    SetBold(numero_, 16);
    numero_time_ = MakeLabel(this, "LNumeroTime", "", {});
    numero_time_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    secund_ = MakeLabel(this, "LNumeroSecund", "", {});
    SetBold(secund_);
    secund_->setStyleSheet(kMaroon);
    secund_->SetKeptTail(&RingingWordTail);
    secund_time_ = MakeLabel(this, "LNumeroSecundTime", "", {});
    secund_time_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    secund_time_->setStyleSheet(kMaroon);
    secund_time_->SetKeptTail(&PauseClockTail);
    paused_ = MakeImage(this, "IPausa", "pause", {0, 37, kImage, kImage});
    paused_->hide();
    ringing_ = MakeImage(this, "IChamando", "bell", {0, 37, kImage, kImage});
    ringing_->setToolTip(QStringLiteral("Chamando"));
    ringing_->hide();

    ring_timer_ = new QTimer(this);
    ring_timer_->setInterval(kRingPulseMs);
    connect(ring_timer_, &QTimer::timeout, this, &NumberDisplay::Pulse);
}

void NumberDisplay::SetNumero(const QString& text) {
    numero_->setText(text);
    LayOutFirstLine();
}
void NumberDisplay::SetNumeroTime(const QString& text) {
    numero_time_->setText(text);
    LayOutFirstLine();
}
void NumberDisplay::SetSecund(const QString& text) {
    secund_->setText(text);
    LayOutSecondLine();
}
void NumberDisplay::SetSecundTime(const QString& text) {
    secund_time_->setText(text);
    LayOutSecondLine();
}
void NumberDisplay::SetPaused(bool on) {
    paused_->setVisible(on);
    LayOutSecondLine();
}

void NumberDisplay::SetRinging(bool on) {
    if (ring_timer_->isActive() == on) return;
    ringing_->setVisible(on);
    LayOutSecondLine();
    ring_strong_ = false;
    if (on) {
        ring_timer_->start();
        Pulse();
    } else {
        ring_timer_->stop();
        setStyleSheet(Shape2Style(1, "#8fb8d0"));
    }
}

void NumberDisplay::Pulse() {
    ring_strong_ = !ring_strong_;
    setStyleSheet(Shape2Style(3, ring_strong_ ? "#e07000" : "#ffc266"));
}

void NumberDisplay::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    LayOut();
}

void NumberDisplay::LayOut() {
    LayOutFirstLine();
    LayOutSecondLine();
}

// The call clock takes the width of its text at the right; the number is
// centred in what is left.
void NumberDisplay::LayOutFirstLine() {
    const int room = width() - 2 * kMargin;
    const int clock = std::min(TextWidth(numero_time_, numero_time_->text()), room);
    const int numero = clock > 0 ? room - clock - kGap : room;
    numero_->setGeometry(kMargin, 4, std::max(numero, 0), 30);
    numero_time_->setGeometry(kMargin + room - clock, 12, clock, 18);
}

// The images sit at the right end; the pause clock takes what its text needs
// beside them, down to its clock with the reason cut, so that the text at
// the left (a consulted number, the queue) is cut last.
void NumberDisplay::LayOutSecondLine() {
    int right = width() - kMargin;
    for (QLabel* image : {paused_, ringing_}) {
        if (image->isHidden()) continue;
        right -= kImage;
        image->move(right, 37);
        right -= kImageGap;
    }
    right -= kImageGap;
    const int left = kMargin + 2;
    const int room = std::max(right - left, 0);

    const QString clock_text = secund_time_->text();
    const int clock_full = TextWidth(secund_time_, clock_text);
    const int clock_min = KeptWidth(secund_time_, clock_text, PauseClockTail(clock_text));
    const int text_full = TextWidth(secund_, secund_->text());
    int clock = 0;
    if (clock_full > 0) {
        const int gap = text_full > 0 ? kGap : 0;
        const int least = std::min({clock_min, clock_full, room});
        clock = std::min(std::max(room - gap - text_full, least), std::min(clock_full, room));
    }
    const int text = std::max(clock > 0 ? room - clock - kGap : room, 0);
    secund_->setGeometry(left, 40, text, 18);
    secund_time_->setGeometry(right - clock, 40, clock, 18);
}

}  // namespace daduzo
