#include "ui/frm_login.h"

#include "core/text.h"

namespace daduzo {

namespace {
constexpr char kNoAnswer[] = "Servidor não respondeu. Tente novamente.";
}

void TfrmLogin::FormShow() {
    d_.view.CheckListBox1Clear();
    d_.view.EAgente("");
    d_.view.ESenha("");
    d_.view.EUsuario("");
}

// The name is asked for only once the queues have come back as a list, as the
// two queries have always gone out.
void TfrmLogin::EAgenteExit() {
    AgentState& s = d_.state;
    s.CodAgente = d_.view.EAgenteText();
    d_.agente.ListaFilaAgente(s.CodAgente, [this](const RequestOutcome& outcome) {
        AgentState& st = d_.state;
        if (!outcome.ok()) {
            // The agent sees the list and name as they were; nothing to report.
            st.ListaFila.clear();
            return;
        }
        d_.view.CheckListBox1Clear();
        for (const std::string& fila : st.FilasAgente) {
            d_.view.CheckListBox1Add(fila, TTexto::Create(fila));
        }
        d_.agente.GetAgente(
            st.CodAgente, [this](const RequestOutcome&) { d_.view.EUsuario(d_.state.NomeAgente); });
    });
}

std::string TfrmLogin::FilasMarcadas() const {
    std::string filas;
    for (int i = 0; i < d_.view.CheckListBox1Count(); ++i) {
        if (d_.view.CheckListBox1Checked(i)) {
            filas += d_.view.CheckListBox1Object(i).Valor();
            filas += '|';
        }
    }
    return text::DropLastChar(filas);
}

void TfrmLogin::Finish() {
    waiting_ = false;
    d_.view.BLoginBusy(false);
}

// A request that got no answer is not a wrong password: only a real "false"
// says so, and the dialog stays open until the login itself went through.
void TfrmLogin::BLoginClick() {
    if (waiting_) return;
    const std::string agente = d_.view.EAgenteText();
    const std::string senha = d_.view.ESenhaText();
    waiting_ = true;
    d_.view.BLoginBusy(true);
    d_.agente.GetLogin(agente, senha,
                       [this, agente, senha](const RequestOutcome& outcome, bool accepted) {
                           if (!outcome.ok()) {
                               Finish();
                               d_.boxes.ShowMessage(kNoAnswer);
                           } else if (!accepted) {
                               Finish();
                               d_.boxes.ShowMessage("Senha não confere.");
                           } else {
                               Login(agente, senha);
                           }
                       });
}

void TfrmLogin::Login(const std::string& agente, const std::string& senha) {
    const std::string filas = FilasMarcadas();
    if (filas.empty()) {
        Finish();
        d_.boxes.ShowWarning("Atenção",
                             "Nenhuma fila selecionada.\r\nSeleciona a(s) fila(s) para Continuar!");
        return;
    }
    d_.agente.LoginAgente(filas, agente, senha, [this](const RequestOutcome& outcome) {
        Finish();
        if (!outcome.ok()) {
            d_.boxes.ShowMessage(kNoAnswer);
            return;
        }
        d_.view.Close();
    });
}

}  // namespace daduzo
