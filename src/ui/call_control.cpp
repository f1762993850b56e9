// The call-control rules of the main window's buttons and number field.
#include "core/text.h"
#include "ui/frm_princ.h"

namespace daduzo {

void TfrmPrinc::SBLigarClick() {
    const std::string numero = Numero();
    // UltimoNumero is written even when nothing is dialled, and CallAlert treats a changed value
    // as a dialled number.
    d_.state.UltimoNumero = numero;
    // Dials only when no call is up and the field is not empty.
    if (d_.state.Bina.empty() && !numero.empty()) d_.agente.SetLigacao(numero);
}

void TfrmPrinc::SBDesligarClick() {
    // With a consultation up the button sends "*3", otherwise with a call up "*0"; with neither it
    // sends nothing.
    if (!d_.state.Consulta.empty()) {
        d_.agente.SetCommand("*3");
    } else if (!d_.state.Bina.empty()) {
        d_.agente.SetCommand("*0");
    }
}

void TfrmPrinc::SBConsultarClick() {
    const std::string numero = Numero();
    if (!d_.state.Bina.empty() && d_.state.Consulta.empty() && !numero.empty()) {
        // The typed number is wrapped between "*2" and "#": "1234" sends "*21234#". This happens
        // only during a call with no consultation running.
        d_.agente.SetCommand("*2" + numero + "#");
    }
}

void TfrmPrinc::SBTransferirClick() {
    if (!d_.state.Consulta.empty()) d_.agente.SetCommand("*4");
}

// Music on hold is a consultation of 9997.
void TfrmPrinc::SBMusicaClick() {
    if (!d_.state.Bina.empty() && d_.state.Consulta.empty()) {
        d_.agente.SetCommand("*29997#");
    } else if (d_.state.Consulta == "9997") {
        d_.agente.SetCommand("*3");
    }
}

void TfrmPrinc::SBModoAtendimentoClick() {
    d_.agente.GetAtendAutomatico();
    Refresh();
}

void TfrmPrinc::SBPauseClick() {
    if (d_.state.EmPausa == "S") {
        // Leaving a pause sends pausa "0" with motivo "-1"; entering one, below, sends "1" with
        // the menu item's tag, so tag 3 sends "3".
        d_.agente.PausaAgente(d_.state.ListaFila, d_.state.CodAgente, "0", "-1");
        Refresh();
    } else {
        d_.window.PopupMenu1AtSBPause();
    }
}

void TfrmPrinc::PopupItemClick(int tag) {
    d_.agente.PausaAgente(d_.state.ListaFila, d_.state.CodAgente, "1", std::to_string(tag));
    Refresh();
}

// The field is read afresh at each step: step 1 empties it.
void TfrmPrinc::EditNumeroKeyPress(char key) {
    // Only Enter acts.
    if (key != '\r') return;
    const AgentState& s = d_.state;
    // A ringing call takes "#" and the field is cleared, and the steps below still run with the
    // now empty field.
    if (text::ContainsIgnoreAsciiCase(s.BinaFila, "chamando")) {
        d_.agente.SetCommand("#");
        d_.view.EditNumero("");
    } else if (s.Consulta == "9997") {
        // During music on hold, Enter does nothing.
        return;
    }
    if (!s.Bina.empty() && !s.Consulta.empty()) {
        d_.agente.SetCommand("*4");
        return;
    }
    const std::string numero = Numero();
    if (numero.empty()) return;
    // With a call up, Enter consults the typed number; without one it dials through SBLigarClick,
    // which also records UltimoNumero.
    if (!s.Bina.empty()) {
        d_.agente.SetCommand("*2" + numero + "#");
    } else {
        SBLigarClick();
    }
    d_.view.EditNumero("");
}

}  // namespace daduzo
