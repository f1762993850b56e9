#pragma once

#include <QList>
#include <QRect>
#include <QWidget>
#include <vector>

#include "core/platform.h"
#include "ui/main_view.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;
class QToolButton;

namespace daduzo {

class ElidedLabel;
class LinkIndicatorWidget;
class LogView;
class NumberDisplay;
class TfrmPrinc;

// The main window frmPrinc: every element, named after it (objectName), and
// the view operations its presenter uses. Its handlers forward to
// the presenter; an exception that escapes one goes to the error report.
// Closing it ends the program. The login dialog and the call list are its
// own windows, kept above it; it only borrows them (they are owned elsewhere).
// User-interface thread only.
class MainWindow final : public QWidget, public MainView {
    Q_OBJECT

  public:
    MainWindow(ErrorReport& errors, QWidget* login, QWidget* lista_lig);
    ~MainWindow() override;

    void SetPresenter(TfrmPrinc* presenter) { presenter_ = presenter; }
    // Runs once, queued after the first showing (the presenter's FormShow).
    void SetOnFirstShow(std::function<void()> fn) { on_first_show_ = std::move(fn); }

    // MainView
    void Caption(const std::string& text) override;
    void LRamal(const std::string& text) override;
    void LNumero(const std::string& text) override;
    void LNumeroTime(const std::string& text) override;
    void LNumeroSecund(const std::string& text) override;
    void LNumeroSecundTime(const std::string& text) override;
    void LFila(const std::string& text) override;
    void LStatus(const std::string& text) override;
    void LAgente(const std::string& text) override;
    void IPausa(bool visible) override;
    void Ringing(bool on) override;
    void SBModoAtendimento(const std::string& caption, const std::string& hint) override;
    void SBLigarHint(const std::string& hint) override;
    void StatusStale(bool stale) override;
    void EditNumero(const std::string& text) override;
    std::string EditNumeroText() const override;
    void FocusEditNumero() override;
    void PopupMenu1Add(const std::string& caption, int tag) override;
    void LogMode(bool on) override;
    // Lines are shown in batches, so a burst never stalls the window.
    void Memo1Add(const std::string& line) override;
    void Memo2Add(const std::string& line) override;
    void Memo1DropOldest(std::size_t count, const std::string& notice) override;
    void Memo2DropOldest(std::size_t count, const std::string& notice) override;
    void Memo1ReplaceLast(std::size_t count, const std::string& line) override;
    void Memo2ReplaceLast(std::size_t count, const std::string& line) override;
    void Aviso(const std::string& text) override;
    void AmiIndicator(const LinkIndicator& shown) override;
    void WebIndicator(const LinkIndicator& shown) override;

    void StayOnTop(bool on) override;
    void PopupMenu1AtSBPause() override;
    void ShowLogin() override;
    void ShowListaLig() override;
    // Queued, so that a close asked for from within a handler runs after it.
    void Close() override;

    QMenu* PopupMenu1() const { return popup_; }
    // The action behind a button's key (by the button's element name), for
    // other menus that offer the same action; null for an unknown name.
    QAction* KeyAction(const QString& element) const;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildCallArea();
    void BuildLogArea();
    void BuildBottom();
    void Handle(void (TfrmPrinc::*handler)());
    void AddKeys();
    // A button's hint followed by its function key.
    void SetHint(QWidget* button, const QString& hint);
    void FitOuterLogSize();
    // Spreads the call area and the status bar over the window's width.
    void LayOutWidth();
    int RightButtonsEnd() const;
    int LogMinimumWidth() const;

    ErrorReport& errors_;
    QWidget* login_;
    QWidget* lista_lig_;
    TfrmPrinc* presenter_ = nullptr;
    std::function<void()> on_first_show_;
    bool shown_once_ = false;
    bool log_mode_ = false;
    bool outer_size_pending_ = false;  // log mode's outer size awaits the frame's

    QWidget* panel3_ = nullptr;
    QWidget* panel2_ = nullptr;
    QToolButton* sb_pause_ = nullptr;
    QToolButton* sb_ligar_ = nullptr;
    QToolButton* sb_modo_ = nullptr;
    QLineEdit* edit_numero_ = nullptr;
    QString numero_shown_;  // the field's text before the user's last edit
    NumberDisplay* shape2_ = nullptr;
    ElidedLabel* l_fila_ = nullptr;
    ElidedLabel* l_ramal_ = nullptr;
    ElidedLabel* l_status_ = nullptr;
    ElidedLabel* l_agente_ = nullptr;
    LogView* memo1_ = nullptr;
    LogView* memo2_ = nullptr;
    QWidget* memo1_pane_ = nullptr;  // Memo1 under its title
    QWidget* sb_ligacoes_ = nullptr;
    QMenu* popup_ = nullptr;
    QList<QWidget*> log_only_;  // the buttons beyond x = 476
    // Elements as designed for the normal width, which log mode spreads.
    struct Placed {
        QWidget* widget;
        QRect designed;
    };
    QRect shape_designed_;
    std::vector<Placed> on_status_bar_;  // the status bar's
    std::vector<Placed> right_buttons_;  // log mode's buttons, kept at the right edge
    LinkIndicatorWidget* ami_indicator_ = nullptr;
    LinkIndicatorWidget* web_indicator_ = nullptr;
    QTimer* aviso_timer_ = nullptr;
    QString fila_text_;  // LFila's own text, back when the message has been shown
};

}  // namespace daduzo
