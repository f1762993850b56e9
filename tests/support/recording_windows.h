/*
 * Recording fakes for the login window, the call-list window and the call-center service those
 * windows call. The two views keep their widgets as plain fields that a test reads and sets, such
 * as an entry's checked state or the selected grid row. RecordingCallCenter logs each request as
 * text. It then either runs the test's hook and completes the request at once with `outcome`, or,
 * with `hold` set, queues it until Complete() is called, so a test can choose when and how each
 * request ends.
 */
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

namespace daduzo::testing {

class RecordingLoginView : public LoginView {
  public:
    // One check-list row: the entry owns its value, and `checked` stays false until the test sets
    // it.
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
    // at() throws on an index out of range instead of reading past the list.
    bool CheckListBox1Checked(int i) const override { return entries.at(i).checked; }
    // Returns a reference into the entry's owned value, valid until the list is cleared.
    const TTexto& CheckListBox1Object(int i) const override { return *entries.at(i).value; }
    void BLoginBusy(bool b) override { busy = b; }
    // Counts calls, so a test can see a window closed twice.
    void Close() override { ++closed; }

    std::vector<std::string> Captions() const {
        std::vector<std::string> out;
        for (const auto& e : entries) out.push_back(e.caption);
        return out;
    }

    std::string agente, senha, usuario;
    std::vector<Entry> entries;
    int closed = 0;
    bool busy = false;
};

class RecordingCallListView : public CallListView {
  public:
    // resize keeps existing cells; new rows get kColumns empty strings, and a smaller count drops
    // trailing rows.
    void StringGrid1RowCount(int rows) override {
        cells.resize(rows, std::vector<std::string>(kColumns));
    }
    void StringGrid1Cell(int col, int row, const std::string& t) override {
        // Arguments come column first, row second; at() throws when either is out of range.
        cells.at(row).at(col) = t;
    }
    int StringGrid1Row() const override { return row; }
    void Close() override { ++closed; }

    // The first three columns of row r, for compact comparisons.
    std::vector<std::string> Row(int r) const {
        return {cells.at(r)[0], cells.at(r)[1], cells.at(r)[2]};
    }
    int Rows() const { return static_cast<int>(cells.size()); }

    std::vector<std::vector<std::string>> cells;
    // The selected row the view reports; it starts at 1 and the test sets it.
    int row = 1;
    int closed = 0;
};

// Records every request as "Operation(arg,arg)". Queries run the hook the
// test sets (to fill the state), then the request completes at once with
// `outcome` - or, with `hold` set, waits until the test calls Complete().
class RecordingCallCenter : public CallCenter {
  public:
    void ListaFilaAgente(const std::string& a, RequestDone done) override {
        Call("ListaFilaAgente", {a}, on_filas, std::move(done));
    }
    void GetAgente(const std::string& a, RequestDone done) override {
        Call("GetAgente", {a}, on_agente, std::move(done));
    }
    void ListaAtendRamal(const std::string& r, RequestDone done) override {
        Call("ListaAtendRamal", {r}, on_lista, std::move(done));
    }
    void ListaPausa(PausasDone done) override {
        // Wraps `done` so that it also receives pausa_menu as it stands at completion, after the
        // hook has had a chance to fill it.
        Call("ListaPausa", {}, on_pausas, [this, done = std::move(done)](const RequestOutcome& o) {
            if (done) done(o, pausa_menu);
        });
    }
    void LoginAgente(const std::string& f, const std::string& a, const std::string& s,
                     RequestDone done) override {
        // Commands pass no hook; only the four queries run one.
        Call("LoginAgente", {f, a, s}, nullptr, std::move(done));
    }
    void GetLogin(const std::string& a, const std::string& s, LoginDone done) override {
        // Login succeeds only when the outcome is ok and login_ok is set; a failed outcome always
        // reports false.
        Call("GetLogin", {a, s}, nullptr, [this, done = std::move(done)](const RequestOutcome& o) {
            if (done) done(o, o.ok() && login_ok);
        });
    }
    void LogOffAgente(const std::string& a, RequestDone done) override {
        Call("LogOffAgente", {a}, nullptr, std::move(done));
    }
    void PausaAgente(const std::string& f, const std::string& a, const std::string& p,
                     const std::string& m, RequestDone done) override {
        Call("PausaAgente", {f, a, p, m}, nullptr, std::move(done));
    }
    void GetAtendAutomatico(RequestDone done) override {
        Call("GetAtendAutomatico", {}, nullptr, std::move(done));
    }
    void SetCommand(const std::string& c, RequestDone done) override {
        Call("SetCommand", {c}, nullptr, std::move(done));
    }
    void SetLigacao(const std::string& n, RequestDone done) override {
        Call("SetLigacao", {n}, nullptr, std::move(done));
    }

    // Completes the oldest held request with `o`.
    void Complete(const RequestOutcome& o = RequestOutcome::Done()) {
        // The callback is taken out of the queue before it runs, so a callback that issues and
        // holds a new request only appends behind it. At least one request must be held.
        auto done = std::move(held.front());
        held.erase(held.begin());
        if (done) done(o);
    }

    std::vector<std::string> calls;
    bool login_ok = true;
    bool hold = false;
    // Used for every immediate completion; held ones get whatever Complete() is given.
    RequestOutcome outcome;
    std::vector<PausaMenuItem> pausa_menu;
    // Held completions, oldest first.
    std::vector<RequestDone> held;
    // Run just before the matching query completes, to fill the state that the completion reads.
    std::function<void()> on_filas, on_agente, on_lista, on_pausas;

  private:
    // PausaAgente with {"F","1001","2","x"} is recorded as "PausaAgente(F,1001,2,x)", and a call
    // without arguments as "GetAtendAutomatico()".
    void Call(const std::string& op, const std::vector<std::string>& args,
              const std::function<void()>& hook, RequestDone done) {
        std::string c = op + "(";
        for (std::size_t i = 0; i < args.size(); ++i) c += (i ? "," : "") + args[i];
        calls.push_back(c + ")");
        // When holding, the hook is deferred along with `done`, so the state it fills appears only
        // when Complete() runs, and the request ends with Complete's outcome rather than
        // `outcome`.
        if (hold) {
            held.push_back([hook, done = std::move(done)](const RequestOutcome& o) {
                if (hook) hook();
                if (done) done(o);
            });
            return;
        }
        if (hook) hook();
        if (done) done(outcome);
    }
};

}  // namespace daduzo::testing
