#include "ui/frm_lista_lig.h"

namespace daduzo {

void TfrmListaLig::FormShow() {
    shown_ = 0;
    DrawRows();
    d_.view.StringGrid1Cell(0, 0, "Hora");
    d_.view.StringGrid1Cell(1, 0, "Fila");
    d_.view.StringGrid1Cell(2, 0, "Numero");
    d_.agente.ListaAtendRamal(d_.state.Ramal, [this](const RequestOutcome& outcome) {
        shown_ = 0;
        if (outcome.ok()) {
            for (Ligacao& lig : d_.state.Ligacoes) {
                if (lig[3] == "Dial") lig[3] = "NoDAC";
            }
            shown_ = static_cast<int>(d_.state.Ligacoes.size());
        } else {
            // Ligacoes may hold a half-written or older list: show none of it.
            d_.log.GravaLog("ListaAtendRamal:", outcome.error);
            if (d_.aviso) d_.aviso("Lista de ligações: o servidor não respondeu.");
        }
        DrawRows();
    });
}

// A row per call and no more, so no row is left from an earlier, longer list.
void TfrmListaLig::DrawRows() {
    d_.view.StringGrid1RowCount(shown_ + 1);
    const auto& ligacoes = d_.state.Ligacoes;
    for (int i = 0; i < shown_; ++i) {
        const Ligacao& lig = ligacoes[i];
        d_.view.StringGrid1Cell(0, i + 1, lig[0]);
        d_.view.StringGrid1Cell(1, i + 1, lig[3]);
        d_.view.StringGrid1Cell(2, i + 1, lig[4]);
    }
}

void TfrmListaLig::StringGrid1DblClick() {
    const int row = d_.view.StringGrid1Row();
    if (row < 1 || row > shown_ || static_cast<std::size_t>(row) > d_.state.Ligacoes.size()) {
        return;
    }
    if (d_.escolhido) d_.escolhido(d_.state.Ligacoes[row - 1][4]);
    d_.view.Close();
}

}  // namespace daduzo
