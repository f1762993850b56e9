#include "ui/qt/main_window.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMetaObject>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "ui/frm_princ.h"
#include "ui/qt/elided_label.h"
#include "ui/qt/link_indicator_widget.h"
#include "ui/qt/log_view.h"
#include "ui/qt/number_display.h"
#include "ui/qt/qt_event_loop.h"
#include "ui/qt/qt_platform.h"
#include "ui/qt/widgets.h"

namespace daduzo {

namespace {

constexpr int kNormalWidth = 476;
constexpr int kNormalHeight = 120;
constexpr int kLogWidth = 750;
constexpr int kLogHeight = 550;
constexpr int kAvisoMs = 5000;
const char kMaroon[] = "color: #800000;";
// Log mode: the buttons' margin to the window's right edge, and their gap to
// the number display.
constexpr int kEdge = 6;
constexpr int kGap = 8;

// One function key per action, F2 to F12 in the order of the call's course;
// F1 (help) and F11 (full screen) stay with the desktop.
struct Key {
    const char* element;
    const char* text;  // the action's name in menus, and the tooltip of a button without one
    Qt::Key key;
    void (TfrmPrinc::*handler)();
};
const Key kKeys[] = {
    {"SBLigar", "Ligar", Qt::Key_F2, &TfrmPrinc::SBLigarClick},
    {"SBDesligar", "Desligar", Qt::Key_F3, &TfrmPrinc::SBDesligarClick},
    {"SBConsultar", "Consultar", Qt::Key_F4, &TfrmPrinc::SBConsultarClick},
    {"SBTransferir", "Transferir", Qt::Key_F5, &TfrmPrinc::SBTransferirClick},
    {"SBMusica", "Música em espera", Qt::Key_F6, &TfrmPrinc::SBMusicaClick},
    {"SBPause", "Pausa", Qt::Key_F7, &TfrmPrinc::SBPauseClick},
    {"SBModoAtendimento", "Modo de atendimento", Qt::Key_F8, &TfrmPrinc::SBModoAtendimentoClick},
    {"SBLigacoes", "Últimas ligações", Qt::Key_F9, &TfrmPrinc::SBLigacoesClick},
    {"SBLogin", "Login", Qt::Key_F10, &TfrmPrinc::SBLoginClick},
    {"Button11", "Salvar log", Qt::Key_F12, &TfrmPrinc::Button11Click},
};

// The number field takes 0-9 only: QChar::isDigit also lets in Arabic-Indic
// and full-width digits, which no dial plan knows.
bool AsciiDigits(const QString& text) {
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') return false;
    }
    return true;
}

}  // namespace

MainWindow::MainWindow(ErrorReport& errors, QWidget* login, QWidget* lista_lig)
    : errors_(errors), login_(login), lista_lig_(lista_lig) {
    setObjectName(QStringLiteral("frmPrinc"));
    setWindowTitle(QStringLiteral("Daduzo 2.0.0"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    BuildCallArea();
    BuildLogArea();
    layout->addWidget(panel3_);
    layout->addWidget(panel2_);
    layout->addWidget(memo1_pane_, 1);
    BuildBottom();

    aviso_timer_ = new QTimer(this);
    aviso_timer_->setSingleShot(true);
    aviso_timer_->setInterval(kAvisoMs);
    connect(aviso_timer_, &QTimer::timeout, this, [this] {
        l_fila_->setStyleSheet(kMaroon);
        l_fila_->setText(fila_text_);
    });

    AddKeys();
    shape_designed_ = shape2_->geometry();
    for (QObject* child : sb_ligacoes_->parentWidget()->children()) {
        if (auto* w = qobject_cast<QWidget*>(child)) on_status_bar_.push_back({w, w->geometry()});
    }
    for (QWidget* w : log_only_) right_buttons_.push_back({w, w->geometry()});
    LogMode(false);

    // Dialogs of the main window, the login dialog and the call list get no
    // taskbar entry of their own, never hide behind it and ask for no
    // maximise.
    for (QWidget* w : {login_, lista_lig_}) {
        if (w) {
            w->setParent(this, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
        }
    }
}

// They are owned elsewhere: let them go before QWidget deletes its children.
MainWindow::~MainWindow() {
    for (QWidget* w : {login_, lista_lig_}) {
        if (w && w->parentWidget() == this) w->setParent(nullptr);
    }
}

void MainWindow::BuildCallArea() {
    panel3_ = MakePanel(this, "Panel3", 73);

    auto* login = MakeIconButton(panel3_, "SBLogin", "person", {6, 18, 36, 36},
                                 "Faz LogIn/LogOff do agente.");
    login->setIconSize({30, 30});
    connect(login, &QToolButton::clicked, this, [this] { Handle(&TfrmPrinc::SBLoginClick); });

    auto* combo = new QComboBox(panel3_);
    combo->setObjectName(QStringLiteral("CBNumero"));
    combo->setGeometry(48, 6, 167, 24);
    combo->setFocusPolicy(Qt::NoFocus);
    edit_numero_ = new QLineEdit(panel3_);
    edit_numero_->setObjectName(QStringLiteral("EditNumero"));
    edit_numero_->setGeometry(50, 8, 140, 20);
    edit_numero_->setFrame(false);
    SetBold(edit_numero_);
    edit_numero_->setText(QStringLiteral("999999999999"));
    edit_numero_->setInputMethodHints(Qt::ImhDigitsOnly);
    edit_numero_->installEventFilter(this);
    // What a paste or a drop brings keeps its digits only: "(11) 98765-4321"
    // from a customer record dials 11987654321. Only the inserted text is
    // filtered; a number the call list put here stays as it came.
    numero_shown_ = edit_numero_->text();
    connect(edit_numero_, &QLineEdit::textEdited, this, [this](const QString& text) {
        const QString before = numero_shown_;
        qsizetype prefix = 0;
        while (prefix < before.size() && prefix < text.size() && before[prefix] == text[prefix]) {
            ++prefix;
        }
        qsizetype suffix = 0;
        while (suffix < before.size() - prefix && suffix < text.size() - prefix &&
               before[before.size() - 1 - suffix] == text[text.size() - 1 - suffix]) {
            ++suffix;
        }
        const QString inserted = text.mid(prefix, text.size() - prefix - suffix);
        numero_shown_ = text;
        if (AsciiDigits(inserted)) return;
        QString digits;
        for (const QChar c : inserted) {
            if (AsciiDigits(c)) digits += c;
        }
        numero_shown_ = text.left(prefix) + digits + text.right(suffix);
        edit_numero_->setText(numero_shown_);
        edit_numero_->setCursorPosition(static_cast<int>(prefix + digits.size()));
    });

    struct Button {
        const char* name;
        const char* icon;
        int x, y;
        const char* hint;
        void (TfrmPrinc::*handler)();
    };
    const Button buttons[] = {
        {"SBLigar", "handset_green", 48, 38, "Origina ligação.", &TfrmPrinc::SBLigarClick},
        {"SBDesligar", "handset_red", 80, 38, "Desliga a ligação.", &TfrmPrinc::SBDesligarClick},
        {"SBPause", "pause", 144, 38, "Coloca/Remove atente da Pausa.", &TfrmPrinc::SBPauseClick},
        {"SBTransferir", "handset_arrow", 555, 38, "Transfere ligação.",
         &TfrmPrinc::SBTransferirClick},
        {"SBConsultar", "handset_question", 588, 38, "Faz consulta.", &TfrmPrinc::SBConsultarClick},
        {"SBMusica", "music_note", 620, 38, "", &TfrmPrinc::SBMusicaClick},
    };
    for (const auto& b : buttons) {
        auto* w = MakeIconButton(panel3_, b.name, b.icon, {b.x, b.y, 29, 29}, b.hint);
        auto handler = b.handler;
        connect(w, &QToolButton::clicked, this, [this, handler] { Handle(handler); });
        if (std::string(b.name) == "SBPause") sb_pause_ = w;
        if (std::string(b.name) == "SBLigar") sb_ligar_ = w;
        if (b.x >= kNormalWidth) log_only_ << w;
    }

    sb_modo_ = new QToolButton(panel3_);
    sb_modo_->setObjectName(QStringLiteral("SBModoAtendimento"));
    sb_modo_->setGeometry(112, 38, 29, 29);
    sb_modo_->setText(QStringLiteral("A"));
    sb_modo_->setToolTip(QStringLiteral("Muda para atendimento Automático"));
    SetBold(sb_modo_, 11);
    connect(sb_modo_, &QToolButton::clicked, this,
            [this] { Handle(&TfrmPrinc::SBModoAtendimentoClick); });

    popup_ = new QMenu(this);
    popup_->setObjectName(QStringLiteral("PopupMenu1"));
    sb_pause_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(sb_pause_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (!popup_->isEmpty()) popup_->popup(sb_pause_->mapToGlobal(pos));
    });

    auto* save = new QPushButton(QStringLiteral("SalvaLog"), panel3_);
    save->setObjectName(QStringLiteral("Button11"));
    save->setGeometry(660, 40, 80, 25);
    connect(save, &QPushButton::clicked, this, [this] { Handle(&TfrmPrinc::Button11Click); });
    log_only_ << save;

    shape2_ = new NumberDisplay(panel3_);
    shape2_->setGeometry(222, 4, 250, 65);
    shape2_->SetNumero(QStringLiteral("999999999999"));
    shape2_->SetNumeroTime(QStringLiteral("00:00"));
    shape2_->SetSecund(QStringLiteral("999999999999"));
    shape2_->SetSecundTime(QStringLiteral("00:00"));

    // The connection indicators, in the free space between the pause button
    // and the number display, so nothing the window had moves.
    ami_indicator_ = new LinkIndicatorWidget(panel3_, "AmiIndicator", {177, 38, 44, 14});
    web_indicator_ = new LinkIndicatorWidget(panel3_, "WebIndicator", {177, 54, 44, 14});
}

// The keys work from every Daduzo window (the login dialog and the call list
// too), also for the buttons that only log mode uncovers.
void MainWindow::AddKeys() {
    for (const Key& k : kKeys) {
        auto* action = new QAction(QString::fromUtf8(k.text), this);
        action->setObjectName(QString::fromLatin1(k.element) + QStringLiteral("Key"));
        action->setShortcut(QKeySequence(k.key));
        action->setShortcutContext(Qt::ApplicationShortcut);
        auto handler = k.handler;
        connect(action, &QAction::triggered, this, [this, handler] { Handle(handler); });
        addAction(action);
        auto* button = findChild<QWidget*>(QString::fromLatin1(k.element));
        if (!button) continue;
        SetHint(button, button->toolTip().isEmpty() ? action->text() : button->toolTip());
    }
}

void MainWindow::SetHint(QWidget* button, const QString& hint) {
    const QAction* action = KeyAction(button->objectName());
    if (!action) return button->setToolTip(hint);
    button->setToolTip(hint + QStringLiteral(" (") +
                       action->shortcut().toString(QKeySequence::NativeText) + QStringLiteral(")"));
}

QAction* MainWindow::KeyAction(const QString& element) const {
    return findChild<QAction*>(element + QStringLiteral("Key"), Qt::FindDirectChildrenOnly);
}

// Each view under a title that says what it shows.
void MainWindow::BuildLogArea() {
    panel2_ = MakePanel(this, "Panel2", 208);
    memo1_pane_ = new QWidget(this);
    memo1_pane_->setObjectName(QStringLiteral("Memo1Pane"));
    const struct {
        QWidget* pane;
        const char* view;
        const char* title;
        LogView** to;
    } views[] = {
        {panel2_, "Memo2", "Atualizações da tela", &memo2_},
        {memo1_pane_, "Memo1", "Log de atividade (enviado e recebido)", &memo1_},
    };
    for (const auto& v : views) {
        auto* inner = new QVBoxLayout(v.pane);
        inner->setContentsMargins(0, 0, 0, 0);
        inner->setSpacing(0);
        auto* title = MakeLabel(v.pane, (std::string(v.view) + "Title").c_str(), v.title, {});
        title->setContentsMargins(6, 2, 6, 2);
        SetBold(title);
        *v.to = new LogView(v.pane, v.view);
        title->setBuddy(*v.to);
        inner->addWidget(title);
        inner->addWidget(*v.to, 1);
    }
}

void MainWindow::BuildBottom() {
    auto* panel4 = MakePanel(this, "Panel4", 22);
    l_fila_ = MakeLabel(panel4, "LFila", "LFila", {6, 2, 700, 18});
    // As wide as the window, so that a long text is cut where it can be seen.
    auto* line = new QHBoxLayout(panel4);
    line->setContentsMargins(6, 2, 6, 2);
    line->addWidget(l_fila_);
    SetBold(l_fila_);
    l_fila_->setStyleSheet(kMaroon);

    auto* panel1 = MakePanel(this, "Panel1", 25);
    panel1->setFrameShape(QFrame::StyledPanel);
    l_ramal_ = MakeLabel(panel1, "LRamal", "Ramal: ", {6, 4, 100, 17});
    l_status_ = MakeLabel(panel1, "LStatus", "Status: ", {108, 4, 150, 17});
    l_agente_ = MakeLabel(panel1, "LAgente", "Agente:", {260, 4, 180, 17});
    for (QLabel* l : {l_ramal_, l_status_, l_agente_}) SetBold(l);
    auto* lig = new QPushButton(QStringLiteral("Lig"), panel1);
    sb_ligacoes_ = lig;
    lig->setObjectName(QStringLiteral("SBLigacoes"));
    lig->setGeometry(444, 3, 27, 19);
    lig->setToolTip(QStringLiteral("Lista as últimas ligações."));
    SetBold(lig);
    connect(lig, &QPushButton::clicked, this, [this] { Handle(&TfrmPrinc::SBLigacoesClick); });

    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    layout->addWidget(panel4);
    layout->addWidget(panel1);
}

void MainWindow::Handle(void (TfrmPrinc::*handler)()) {
    if (!presenter_) return;
    // Not a lambda capturing the member-function pointer: g++ 12 with
    // -fsanitize=address,undefined builds that closure wrongly (a garbage
    // `this`, a read outside the frame) and the sanitizer build crashes.
    RunGuarded(errors_, std::bind_front(handler, presenter_));
}

// The title bar shows the caption exactly: Qt shows the application's name
// for an empty title (a single space keeps the bar as empty as the caption),
// and reads "[*]" as its modified-window mark unless it is doubled.
void MainWindow::Caption(const std::string& t) {
    if (t.empty()) return setWindowTitle(QStringLiteral(" "));
    setWindowTitle(ToQ(t).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]")));
}
void MainWindow::LRamal(const std::string& t) {
    l_ramal_->setText(ToQ(t));
}
void MainWindow::LNumero(const std::string& t) {
    shape2_->SetNumero(ToQ(t));
}
void MainWindow::LNumeroTime(const std::string& t) {
    shape2_->SetNumeroTime(ToQ(t));
}
void MainWindow::LNumeroSecund(const std::string& t) {
    shape2_->SetSecund(ToQ(t));
}
void MainWindow::LNumeroSecundTime(const std::string& t) {
    shape2_->SetSecundTime(ToQ(t));
}
void MainWindow::LFila(const std::string& t) {
    fila_text_ = ToQ(t);
    if (!aviso_timer_->isActive()) l_fila_->setText(fila_text_);
}

// The queue line lends itself to the message for a few seconds, in red.
void MainWindow::Aviso(const std::string& text) {
    l_fila_->setStyleSheet(QStringLiteral("color: #c00000;"));
    l_fila_->setText(ToQ(text));
    aviso_timer_->start();
}
void MainWindow::AmiIndicator(const LinkIndicator& shown) {
    ami_indicator_->Show(shown);
}
void MainWindow::WebIndicator(const LinkIndicator& shown) {
    web_indicator_->Show(shown);
}
void MainWindow::LStatus(const std::string& t) {
    l_status_->setText(ToQ(t));
}
void MainWindow::LAgente(const std::string& t) {
    l_agente_->setText(ToQ(t));
}
void MainWindow::IPausa(bool visible) {
    shape2_->SetPaused(visible);
}
void MainWindow::Ringing(bool on) {
    shape2_->SetRinging(on);
}

void MainWindow::SBModoAtendimento(const std::string& caption, const std::string& hint) {
    sb_modo_->setText(ToQ(caption));
    SetHint(sb_modo_, ToQ(hint));
}
void MainWindow::SBLigarHint(const std::string& hint) {
    SetHint(sb_ligar_, ToQ(hint));
}

// Old values are drawn grey and slanted; the web indicator says why.
void MainWindow::StatusStale(bool stale) {
    for (QWidget* w : {static_cast<QWidget*>(l_status_), static_cast<QWidget*>(l_agente_),
                       static_cast<QWidget*>(sb_modo_)}) {
        QFont f = w->font();
        f.setItalic(stale);
        w->setFont(f);
        QPalette grey;  // no role set: the window's own colours again
        if (stale) {
            const QColor c = palette().color(QPalette::Disabled, QPalette::WindowText);
            grey.setColor(QPalette::WindowText, c);
            grey.setColor(QPalette::ButtonText, c);
        }
        w->setPalette(grey);
    }
}
void MainWindow::EditNumero(const std::string& t) {
    numero_shown_ = ToQ(t);
    edit_numero_->setText(numero_shown_);
}
std::string MainWindow::EditNumeroText() const {
    return FromQ(edit_numero_->text());
}
void MainWindow::FocusEditNumero() {
    edit_numero_->setFocus(Qt::OtherFocusReason);
}

void MainWindow::PopupMenu1Add(const std::string& caption, int tag) {
    // "&" would mark a shortcut letter and vanish from the server's text.
    QAction* item = popup_->addAction(ToQ(caption).replace(u'&', QStringLiteral("&&")));
    item->setData(tag);
    connect(item, &QAction::triggered, this, [this, tag] {
        if (presenter_) RunGuarded(errors_, [&] { presenter_->PopupItemClick(tag); });
    });
}

// Outside log mode the buttons beyond the normal window are hidden, not just
// out of sight: Tab must never reach them.
void MainWindow::LogMode(bool on) {
    log_mode_ = on;
    panel2_->setVisible(on);
    memo1_pane_->setVisible(on);
    for (QWidget* w : log_only_) w->setVisible(on);
    outer_size_pending_ = on;
    if (on) {
        setMinimumSize(LogMinimumWidth(), kNormalHeight);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        resize(kLogWidth, kLogHeight);
        FitOuterLogSize();
    } else {
        setFixedSize(kNormalWidth, kNormalHeight);
    }
}

// The log-mode size is the outer size, frame included. The frame is known
// only once the window system has framed the window (after showing, often
// after the first move), so this runs again until a frame has been seen.
void MainWindow::FitOuterLogSize() {
    if (!outer_size_pending_ || !isVisible()) return;
    const QSize frame = frameGeometry().size() - geometry().size();
    if (frame.width() <= 0 && frame.height() <= 0) return;
    outer_size_pending_ = false;
    resize(QSize(kLogWidth, kLogHeight) - frame);
}

namespace {

// An element designed for one width, placed in a wider one: a label takes its
// share of the room; anything else keeps its size and its distance to the
// nearer edge.
QRect Spread(QWidget* w, QRect designed, int designed_width, int width) {
    if (dynamic_cast<ElidedLabel*>(w)) {
        const double k = width / double(designed_width);
        const int left = qRound(designed.left() * k);
        return {left, designed.top(), qRound((designed.left() + designed.width()) * k) - left,
                designed.height()};
    }
    if (designed.center().x() > designed_width / 2) designed.translate(width - designed_width, 0);
    return designed;
}

}  // namespace

// Log mode's window is wider and may be resized: the log-mode buttons stay at
// the right edge, the number display takes the room up to them, and the
// status bar spreads its labels with "Lig" at its right end.
void MainWindow::LayOutWidth() {
    if (!log_mode_ || right_buttons_.empty()) return;
    const int right = RightButtonsEnd();
    const int shift = width() - kEdge - right;
    int first = width();
    for (const Placed& p : right_buttons_) {
        p.widget->move(p.designed.left() + shift, p.designed.top());
        first = std::min(first, p.widget->x());
    }
    QRect shape = shape_designed_;
    shape.setWidth(std::max(shape_designed_.width(), first - kGap - shape.left()));
    shape2_->setGeometry(shape);  // which lays its labels out for its width
    const int bar = std::max(kNormalWidth, width());
    for (const Placed& p : on_status_bar_) {
        p.widget->setGeometry(Spread(p.widget, p.designed, kNormalWidth, bar));
    }
}

int MainWindow::RightButtonsEnd() const {
    int right = 0;
    for (const Placed& p : right_buttons_)
        right = std::max(right, p.designed.x() + p.designed.width());
    return right;
}

// Narrower than this, the log-mode buttons would cover the number display.
int MainWindow::LogMinimumWidth() const {
    int left = RightButtonsEnd();
    for (const Placed& p : right_buttons_) left = std::min(left, p.designed.x());
    return shape_designed_.x() + shape_designed_.width() + kGap + (RightButtonsEnd() - left) +
           kEdge;
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayOutWidth();
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    FitOuterLogSize();
}

// Changing a window flag hides a visible window; show it again at once.
void MainWindow::StayOnTop(bool on) {
    for (QWidget* w : {login_, static_cast<QWidget*>(this), lista_lig_}) {
        if (!w || w->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on) continue;
        const bool visible = w->isVisible();
        w->setWindowFlag(Qt::WindowStaysOnTopHint, on);
        if (visible) w->show();
    }
}

void MainWindow::PopupMenu1AtSBPause() {
    if (popup_->isEmpty()) return;
    popup_->popup(sb_pause_->mapToGlobal(QPoint(0, sb_pause_->height())));
}

void MainWindow::ShowLogin() {
    ShowWindow(login_);
}
// Beside the main window, whose buttons the agent uses next.
void MainWindow::ShowListaLig() {
    if (lista_lig_ && !lista_lig_->isVisible()) PlaceBeside(*lista_lig_, *this);
    ShowWindow(lista_lig_);
}

void MainWindow::Close() {
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void MainWindow::Memo1Add(const std::string& line) {
    memo1_->Add(line);
}
void MainWindow::Memo2Add(const std::string& line) {
    memo2_->Add(line);
}
void MainWindow::Memo1DropOldest(std::size_t count, const std::string& notice) {
    memo1_->DropOldest(count, notice);
}
void MainWindow::Memo2DropOldest(std::size_t count, const std::string& notice) {
    memo2_->DropOldest(count, notice);
}
void MainWindow::Memo1ReplaceLast(std::size_t count, const std::string& line) {
    memo1_->ReplaceLast(count, line);
}
void MainWindow::Memo2ReplaceLast(std::size_t count, const std::string& line) {
    memo2_->ReplaceLast(count, line);
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FitOuterLogSize();
    if (shown_once_) return;
    shown_once_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (on_first_show_) RunGuarded(errors_, on_first_show_);
        },
        Qt::QueuedConnection);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    bool may_close = true;
    if (presenter_) RunGuarded(errors_, [&] { may_close = presenter_->FormCloseQuery(); });
    if (!may_close) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
    QCoreApplication::quit();
}

// EditNumero takes typed digits 0-9 only and hands Enter to the presenter.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_numero_ && event->type() == QEvent::InputMethod) {
        return !AsciiDigits(static_cast<QInputMethodEvent*>(event)->commitString());
    }
    if (watched != edit_numero_ || event->type() != QEvent::KeyPress) {
        return QWidget::eventFilter(watched, event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        if (presenter_) RunGuarded(errors_, [&] { presenter_->EditNumeroKeyPress('\r'); });
        return true;
    }
    const QString text = key->text();
    const bool shortcut = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    if (!shortcut && !text.isEmpty() && text.at(0).isPrint() && !AsciiDigits(text)) {
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace daduzo
