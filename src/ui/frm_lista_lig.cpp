#include "ui/frm_lista_lig.h"

#include <algorithm>

namespace daduzo {

void TfrmListaLig::FormShow() {
    shown_ = 0;
    d_.view.StringGrid1Cell(0, 0, "Hora");
    d_.view.StringGrid1Cell(1, 0, "Fila");
    d_.view.StringGrid1Cell(2, 0, "Numero");
    DrawRows();
    d_.agente.ListaAtendRamal(d_.state.Ramal, [this](const RequestOutcome& outcome) {
        shown_ = 0;
        if (outcome.ok()) {
            for (Ligacao& lig : d_.state.Ligacoes) {
                if (lig[3] == "Dial") lig[3] = "NoDAC";
            }
            // Only the first 15 calls fit the grid.
            shown_ = static_cast<int>(
                std::min<std::size_t>(d_.state.Ligacoes.size(), CallListView::kRows - 1));
        } else {
            // Ligacoes may hold a half-written or older list: show none of it.
            d_.log.GravaLog("ListaAtendRamal:", outcome.error);
            if (d_.aviso) d_.aviso("Lista de ligações: o servidor não respondeu.");
        }
        DrawRows();
    });
}

void TfrmListaLig::DrawRows() {
    const auto& ligacoes = d_.state.Ligacoes;
    for (int i = 0; i < CallListView::kRows - 1; ++i) {
        const int row = i + 1;
        if (i >= shown_) {
            // Blanks what an earlier, longer list left.
            for (int col = 0; col < CallListView::kColumns; ++col) {
                d_.view.StringGrid1Cell(col, row, "");
            }
            continue;
        }
        const Ligacao& lig = ligacoes[i];
        d_.view.StringGrid1Cell(0, row, lig[0]);
        d_.view.StringGrid1Cell(1, row, lig[3]);
        d_.view.StringGrid1Cell(2, row, lig[4]);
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
