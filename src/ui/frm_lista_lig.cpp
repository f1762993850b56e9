#include "ui/frm_lista_lig.h"

#include <algorithm>
#include <exception>

namespace daduzo {

void TfrmListaLig::FormShow() {
    shown_ = 0;
    try {
        d_.agente.ListaAtendRamal(d_.state.Ramal);
        // Only the first 15 calls fit the grid.
        shown_ = static_cast<int>(
            std::min<std::size_t>(d_.state.Ligacoes.size(), CallListView::kRows - 1));
    } catch (const std::exception& e) {
        // Ligacoes may hold a half-written or older list: show none of it.
        d_.log.GravaLog("ListaAtendRamal:", e.what());
    }
    d_.view.StringGrid1Cell(0, 0, "Hora");
    d_.view.StringGrid1Cell(1, 0, "Fila");
    d_.view.StringGrid1Cell(2, 0, "Numero");
    DrawRows();
}

void TfrmListaLig::DrawRows() {
    auto& ligacoes = d_.state.Ligacoes;
    for (int i = 0; i < CallListView::kRows - 1; ++i) {
        const int row = i + 1;
        if (i >= shown_) {
            // Blanks what an earlier, longer list left.
            for (int col = 0; col < CallListView::kColumns; ++col) {
                d_.view.StringGrid1Cell(col, row, "");
            }
            continue;
        }
        Ligacao& lig = ligacoes[i];
        if (lig[3] == "Dial") lig[3] = "NoDAC";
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
    d_.principal.EditNumero(d_.state.Ligacoes[row - 1][4]);
    d_.view.Close();
}

}  // namespace daduzo
