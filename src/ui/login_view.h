#pragma once

#include <memory>
#include <string>

namespace daduzo {

// The value object each entry of the login dialog's queue list carries.
class TTexto {
  public:
    explicit TTexto(std::string pValor) : vValor(std::move(pValor)) {}
    static std::unique_ptr<TTexto> Create(std::string pValor) {
        return std::make_unique<TTexto>(std::move(pValor));
    }
    const std::string& Valor() const { return vValor; }

  private:
    std::string vValor;
};

// The login dialog's elements as its presenter sees them. Implemented by the
// Qt dialog and, in tests, by a recording view. User-interface thread only.
class LoginView {
  public:
    virtual ~LoginView() = default;

    virtual void EAgente(const std::string& text) = 0;
    virtual std::string EAgenteText() const = 0;
    virtual void ESenha(const std::string& text) = 0;
    virtual std::string ESenhaText() const = 0;
    virtual void EUsuario(const std::string& text) = 0;

    // The queue list owns its entries' value objects; Clear releases them.
    virtual void CheckListBox1Clear() = 0;
    virtual void CheckListBox1Add(const std::string& caption, std::unique_ptr<TTexto> value) = 0;
    virtual int CheckListBox1Count() const = 0;
    virtual bool CheckListBox1Checked(int index) const = 0;
    virtual const TTexto& CheckListBox1Object(int index) const = 0;

    // While an answer is awaited the login button is disabled and looks busy.
    virtual void BLoginBusy(bool busy) = 0;

    // Hides the dialog (it is never destroyed before the program ends).
    virtual void Close() = 0;
};

}  // namespace daduzo
