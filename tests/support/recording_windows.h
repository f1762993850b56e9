#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/recording_views.h"
#include "ui/call_center.h"
#include "ui/call_list_view.h"
#include "ui/login_view.h"
#include "ui/main_window_view.h"

namespace daduzo::testing {

// The main window's extra operations, recorded next to the display elements.
class RecordingMainWindowView : public MainWindowView {
  public:
    void StayOnTop(bool on) override { actions.push_back(on ? "StayOnTop(on)" : "StayOnTop(off)"); }
    void PopupMenu1AtSBPause() override { actions.push_back("PopupMenu1AtSBPause"); }
    void ShowLogin() override { actions.push_back("ShowLogin"); }
    void ShowListaLig() override { actions.push_back("ShowListaLig"); }

    std::vector<std::string> actions;
};

class RecordingLoginView : public LoginView {
  public:
    struct Entry {
        std::string caption;
        std::unique_ptr<TTexto> value;
        bool checked = false;
    };

    void EAgente(const std::string& t) override { agente = t; }
    std::string EAgenteText() const override { return agente; }
    void ESenha(const std::string& t) override { senha = t; }
    std::string ESenhaText() const override { return senha; }
    void EUsuario(const std::string& t) override { usuario = t; }

    void CheckListBox1Clear() override { entries.clear(); }
    void CheckListBox1Add(const std::string& caption, std::unique_ptr<TTexto> value) override {
        entries.push_back({caption, std::move(value), false});
    }
    int CheckListBox1Count() const override { return static_cast<int>(entries.size()); }
    bool CheckListBox1Checked(int i) const override { return entries.at(i).checked; }
    const TTexto& CheckListBox1Object(int i) const override { return *entries.at(i).value; }
    void Close() override { ++closed; }

    std::vector<std::string> Captions() const {
        std::vector<std::string> out;
        for (const auto& e : entries) out.push_back(e.caption);
        return out;
    }

    std::string agente, senha, usuario;
    std::vector<Entry> entries;
    int closed = 0;
};

class RecordingCallListView : public CallListView {
  public:
    void StringGrid1Cell(int col, int row, const std::string& t) override {
        cells.at(row).at(col) = t;
    }
    int StringGrid1Row() const override { return row; }
    void Close() override { ++closed; }

    std::vector<std::string> Row(int r) const { return {cells[r][0], cells[r][1], cells[r][2]}; }

    std::vector<std::vector<std::string>> cells =
        std::vector<std::vector<std::string>>(kRows, std::vector<std::string>(kColumns));
    int row = 1;
    int closed = 0;
};

// Records every request as "Operation(arg,arg)". Queries run the hook the
// test sets (to fill the state or throw), else do nothing.
class RecordingCallCenter : public CallCenter {
  public:
    void ListaFilaAgente(const std::string& a) override { Call("ListaFilaAgente", {a}, on_filas); }
    void GetAgente(const std::string& a) override { Call("GetAgente", {a}, on_agente); }
    void ListaAtendRamal(const std::string& r) override { Call("ListaAtendRamal", {r}, on_lista); }
    void ListaPausa() override { Call("ListaPausa", {}, on_pausas); }
    void LoginAgente(const std::string& f, const std::string& a, const std::string& s) override {
        Call("LoginAgente", {f, a, s}, nullptr);
    }
    bool GetLogin(const std::string& a, const std::string& s) override {
        Call("GetLogin", {a, s}, nullptr);
        return login_ok;
    }
    void LogOffAgente(const std::string& a) override { Call("LogOffAgente", {a}, nullptr); }
    void PausaAgente(const std::string& f, const std::string& a, const std::string& p,
                     const std::string& m) override {
        Call("PausaAgente", {f, a, p, m}, nullptr);
    }
    void GetAtendAutomatico() override { Call("GetAtendAutomatico", {}, nullptr); }
    void SetCommand(const std::string& c) override { Call("SetCommand", {c}, nullptr); }
    void SetLigacao(const std::string& n) override { Call("SetLigacao", {n}, nullptr); }

    std::vector<std::string> calls;
    bool login_ok = true;
    std::function<void()> on_filas, on_agente, on_lista, on_pausas;

  private:
    void Call(const std::string& op, const std::vector<std::string>& args,
              const std::function<void()>& hook) {
        std::string c = op + "(";
        for (std::size_t i = 0; i < args.size(); ++i) c += (i ? "," : "") + args[i];
        calls.push_back(c + ")");
        if (hook) hook();
    }
};

}  // namespace daduzo::testing
