#include "ui/frm_login.h"

#include <exception>

#include "core/text.h"

namespace daduzo {

void TfrmLogin::FormShow() {
    d_.view.CheckListBox1Clear();
    d_.view.EAgente("");
    d_.view.ESenha("");
    d_.view.EUsuario("");
}

void TfrmLogin::EAgenteExit() {
    AgentState& s = d_.state;
    s.CodAgente = d_.view.EAgenteText();
    try {
        d_.agente.ListaFilaAgente(s.CodAgente);
        d_.agente.GetAgente(s.CodAgente);
    } catch (const std::exception&) {
        // The agent sees the list and name as they were; nothing to report.
        s.ListaFila.clear();
        return;
    }
    d_.view.CheckListBox1Clear();
    for (const std::string& fila : s.FilasAgente) {
        d_.view.CheckListBox1Add(fila, TTexto::Create(fila));
    }
    d_.view.EUsuario(s.NomeAgente);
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

void TfrmLogin::BLoginClick() {
    const std::string agente = d_.view.EAgenteText();
    const std::string senha = d_.view.ESenhaText();
    if (!d_.agente.GetLogin(agente, senha)) {
        d_.boxes.ShowMessage("Senha não confere.");
        return;
    }
    const std::string filas = FilasMarcadas();
    if (filas.empty()) {
        d_.boxes.ShowWarning("Atenção",
                             "Nenhuma fila selecionada.\r\nSeleciona a(s) fila(s) para Continuar!");
        return;
    }
    d_.agente.LoginAgente(filas, agente, senha);
    d_.view.Close();
}

}  // namespace daduzo
