#pragma once

#include <QFrame>

class QLabel;
class QTimer;

namespace daduzo {

class ElidedLabel;

// The main window's number display Shape2: a light-blue rounded panel with
// the party's number and the call clock on its first line; the queue, the
// consulted party or the link's state, the pause clock with its reason, and
// the ringing and pause images on the second. It lays its labels out for
// their texts and its own width: labels never overlap, a clock is never cut
// (the text beside it is cut first), and the word that says a call rings
// stays whole. A ringing call pulses the panel's border. The labels keep
// their element names (LNumero, LNumeroTime, LNumeroSecund,
// LNumeroSecundTime, IPausa, IChamando). User-interface thread only.
class NumberDisplay final : public QFrame {
    Q_OBJECT

  public:
    explicit NumberDisplay(QWidget* parent);

    void SetNumero(const QString& text);
    void SetNumeroTime(const QString& text);
    void SetSecund(const QString& text);
    void SetSecundTime(const QString& text);
    void SetPaused(bool on);
    void SetRinging(bool on);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void LayOut();
    void LayOutFirstLine();
    void LayOutSecondLine();
    void Pulse();

    ElidedLabel* numero_ = nullptr;
    ElidedLabel* numero_time_ = nullptr;
    ElidedLabel* secund_ = nullptr;
    ElidedLabel* secund_time_ = nullptr;
    QLabel* paused_ = nullptr;
    QLabel* ringing_ = nullptr;
    QTimer* ring_timer_ = nullptr;
    bool ring_strong_ = false;
};

}  // namespace daduzo
