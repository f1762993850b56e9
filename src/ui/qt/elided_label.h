#pragma once

#include <QLabel>

namespace daduzo {

// A label for text that comes from outside (the server, the configuration):
// always plain text, never HTML, and cut with "…" when it is wider than the
// label, the whole text then in its tooltip. text() stays the whole text.
// A kept tail (a clock, the word that says a call rings) is never cut: the
// text before it is cut first. User-interface thread only.
class ElidedLabel final : public QLabel {
    Q_OBJECT

  public:
    // How many characters at the end of a text must be drawn whole.
    using KeptTail = qsizetype (*)(const QString& text);

    ElidedLabel(const QString& text, QWidget* parent);

    void SetKeptTail(KeptTail tail);

    // Hides QLabel::setText so that the tooltip follows the text at once; a
    // text set through a QLabel pointer gets its tooltip when next drawn.
    void setText(const QString& text);
    // The text as drawn: whole, or cut to the label's width.
    QString ShownText() const;

    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void UpdateTip();

    KeptTail kept_tail_ = nullptr;
};

}  // namespace daduzo
