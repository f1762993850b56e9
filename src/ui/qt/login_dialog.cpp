#include "ui/qt/login_dialog.h"

#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>

#include "ui/frm_login.h"
#include "ui/qt/qt_event_loop.h"
#include "ui/qt/qt_platform.h"
#include "ui/qt/widgets.h"

namespace daduzo {

namespace {

QLineEdit* MakeEdit(QWidget* parent, const char* name, QRect geometry) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(geometry);
    SetBold(edit);
    return edit;
}

// A field's own label, whose underlined letter (after "&") with Alt moves to
// the field. A fixed text of ours: a plain QLabel, which draws the mnemonic.
QLabel* MakeFieldLabel(QWidget* parent, const char* name, const char* text, QRect geometry,
                       QWidget* field) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setText(QString::fromUtf8(text));
    label->setGeometry(geometry);
    label->setBuddy(field);
    return label;
}

}  // namespace

LoginDialog::LoginDialog(ErrorReport& errors) : errors_(errors) {
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("Login"));
    setAttribute(Qt::WA_QuitOnClose, false);
    // Its fields stand where they were placed: a bigger dialog would only add
    // empty room, and a window manager offers to maximise whatever resizes.
    setFixedSize(351, 244);

    e_agente_ = MakeEdit(this, "EAgente", {12, 28, 150, 24});
    e_senha_ = MakeEdit(this, "ESenha", {12, 80, 150, 24});
    e_senha_->setEchoMode(QLineEdit::Password);
    // Qt has no per-dialog password character; a style sheet sets it to '#'.
    e_senha_->setStyleSheet(QStringLiteral("lineedit-password-character: 35;"));
    e_usuario_ = MakeEdit(this, "EUsuario", {12, 148, 327, 24});
    MakeFieldLabel(this, "LAgente", "&Cod. Agente", {12, 10, 150, 16}, e_agente_);
    MakeFieldLabel(this, "LSenha", "&Senha Agente", {12, 62, 150, 16}, e_senha_);
    MakeFieldLabel(this, "LUsuario", "&Nome Agente", {12, 130, 327, 16}, e_usuario_);

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("CheckListBox1"));
    list_->setGeometry(174, 10, 165, 110);
    // The queue list has no label of its own.
    list_->setToolTip(QStringLiteral("Filas (Alt+F)"));
    auto* to_list = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F), this);
    connect(to_list, &QShortcut::activated, this,
            [this] { list_->setFocus(Qt::ShortcutFocusReason); });

    auto* login = b_login_ = new QPushButton(QStringLiteral("Fazer Login!"), this);
    login->setObjectName(QStringLiteral("BLogin"));
    login->setGeometry(12, 196, 327, 34);
    SetBold(login);
    // Enter in any field; while the button waits for an answer it does nothing.
    login->setDefault(true);
    connect(login, &QPushButton::clicked, this, [this] {
        if (presenter_) RunGuarded(errors_, [this] { presenter_->BLoginClick(); });
    });

    // Reading order: the left column, the queue list beside it, then down.
    setTabOrder(e_agente_, e_senha_);
    setTabOrder(e_senha_, list_);
    setTabOrder(list_, e_usuario_);
    setTabOrder(e_usuario_, login);
    e_agente_->installEventFilter(this);
}

LoginDialog::~LoginDialog() = default;

void LoginDialog::EAgente(const std::string& t) {
    e_agente_->setText(ToQ(t));
}
std::string LoginDialog::EAgenteText() const {
    return FromQ(e_agente_->text());
}
void LoginDialog::ESenha(const std::string& t) {
    e_senha_->setText(ToQ(t));
}
std::string LoginDialog::ESenhaText() const {
    return FromQ(e_senha_->text());
}
void LoginDialog::EUsuario(const std::string& t) {
    e_usuario_->setText(ToQ(t));
}

// Disabled with a busy cursor over the dialog until the answer arrives.
void LoginDialog::BLoginBusy(bool busy) {
    b_login_->setEnabled(!busy);
    if (busy) {
        setCursor(Qt::BusyCursor);
    } else {
        unsetCursor();
    }
}

void LoginDialog::CheckListBox1Clear() {
    list_->clear();
    values_.clear();
}

void LoginDialog::CheckListBox1Add(const std::string& caption, std::unique_ptr<TTexto> value) {
    auto* item = new QListWidgetItem(ToQ(caption), list_);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    values_.push_back(std::move(value));
}

int LoginDialog::CheckListBox1Count() const {
    return list_->count();
}

bool LoginDialog::CheckListBox1Checked(int index) const {
    return list_->item(index)->checkState() == Qt::Checked;
}

const TTexto& LoginDialog::CheckListBox1Object(int index) const {
    return *values_.at(index);
}

void LoginDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;  // un-minimising is not a new showing
    if (presenter_) RunGuarded(errors_, [this] { presenter_->FormShow(); });
    e_agente_->setFocus();
}

// Leaving the code field for another control of the dialog loads the agent's
// queues; the dialog merely losing activation does not.
bool LoginDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == e_agente_ && event->type() == QEvent::FocusOut && presenter_) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
            isVisible()) {
            RunGuarded(errors_, [this] { presenter_->EAgenteExit(); });
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace daduzo
