#pragma once

#include <QDialog>
#include <memory>
#include <vector>

#include "core/platform.h"
#include "ui/login_view.h"

class QLineEdit;
class QListWidget;
class QPushButton;

namespace daduzo {

class TfrmLogin;

// The login dialog frmLogin. Shown without blocking the main window; closing
// it (Escape too) only hides it. Enter in any field presses the login button.
// Every showing and every exit from EAgente goes to the presenter.
// User-interface thread only.
class LoginDialog final : public QDialog, public LoginView {
    Q_OBJECT

  public:
    explicit LoginDialog(ErrorReport& errors);
    ~LoginDialog() override;

    void SetPresenter(TfrmLogin* presenter) { presenter_ = presenter; }

    void EAgente(const std::string& text) override;
    std::string EAgenteText() const override;
    void ESenha(const std::string& text) override;
    std::string ESenhaText() const override;
    void EUsuario(const std::string& text) override;
    void CheckListBox1Clear() override;
    void CheckListBox1Add(const std::string& caption, std::unique_ptr<TTexto> value) override;
    int CheckListBox1Count() const override;
    bool CheckListBox1Checked(int index) const override;
    const TTexto& CheckListBox1Object(int index) const override;
    void BLoginBusy(bool busy) override;
    void Close() override { hide(); }

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    ErrorReport& errors_;
    TfrmLogin* presenter_ = nullptr;
    QLineEdit* e_agente_ = nullptr;
    QLineEdit* e_senha_ = nullptr;
    QLineEdit* e_usuario_ = nullptr;
    QListWidget* list_ = nullptr;
    QPushButton* b_login_ = nullptr;
    std::vector<std::unique_ptr<TTexto>> values_;  // one per list entry
};

}  // namespace daduzo
