#include "ui/frm_princ.h"

#include <exception>

namespace daduzo {

void TfrmPrinc::FormCreate(const std::function<void()>& read_config) {
    read_config();
    auto& v = d_.view;
    if (d_.state.ModoLog) v.LogMode(true);
    v.Caption(d_.state.Versao);
    v.LRamal("Ramal: " + d_.state.Ramal);
    v.LNumero("");
    v.LNumeroTime("");
    v.LNumeroSecund("");
    v.LNumeroSecundTime("");
    v.LFila("");
    v.EditNumero("");
}

void TfrmPrinc::FormShow(const std::function<void()>& connect_ami) {
    d_.window.StayOnTop(d_.state.OnTop == "S");
    try {
        connect_ami();
    } catch (const std::exception& e) {
        d_.log.GravaLog("AMI:", std::string("Erro na conexão-") + e.what());
        return;
    }
    Refresh();
    LoadPauseReasons();
}

void TfrmPrinc::AfterReconnection() {
    if (!pausas_loaded_) LoadPauseReasons();
}

// The menu is only ever appended to, so a load that got as far as sizing the
// list is never repeated: that would duplicate entries. A load that failed
// before (no answer at all) is tried again at the next reconnection.
void TfrmPrinc::LoadPauseReasons() {
    try {
        d_.agente.ListaPausa();
        pausas_loaded_ = true;
    } catch (const std::exception& e) {
        d_.log.GravaLog("ListaPausa:", e.what());
        pausas_loaded_ = !d_.state.Pausas.empty();
    }
}

void TfrmPrinc::SBLoginClick() {
    if (d_.state.StatusLogin == "Logado") {
        if (!d_.boxes.AskYesNo("Atenção",
                               "Ao deslogar a ligação atual será interrompida.\r\n"
                               "Deseja Continuar?")) {
            return;
        }
        d_.agente.LogOffAgente(d_.state.CodAgente);
        Refresh();
    }
    d_.window.ShowLogin();
}

void TfrmPrinc::SBLigacoesClick() {
    d_.window.ShowListaLig();
}

void TfrmPrinc::Button11Click() {
    d_.log.Save("Daduzo.log");
}

}  // namespace daduzo
