// GetAtendInfo and the screen pop AbrePagina.
#include "core/text.h"
#include "webservice/agente.h"
#include "webservice/screen_pop.h"
#include "webservice/status_answer.h"

namespace daduzo {

namespace {

std::string SecondLine(const AgentState& s) {
    if (s.Consulta.empty()) return s.BinaFila;
    if (s.Consulta == "9997") return "Em música";
    return "C: " + s.Consulta;
}

}  // namespace

void Agente::GetAtendInfo(const std::string& ramal) {
    // With the link down the window keeps its last picture.
    if (!d_.link.connected()) return;

    WebRequest request = Request("cxGetAtendInfo.php");
    request.query = {{"ramal", ramal}};
    AgentState& s = d_.state;
    ApplyStatusAnswer(d_.transport.HttpGet(request), s);

    d_.view.LNumero(s.Bina);
    d_.view.LStatus("Status: " + s.StatusLogin);
    d_.view.LAgente("Agente: " + s.NomeAgente);
    if (d_.timer_fila != nullptr && !d_.timer_fila->running()) d_.timer_fila->start();
    if (s.StatusLogin == "Deslogado") {
        s.EmPausa.clear();
        s.PausaMotivo.clear();
        s.PausaTempo.clear();
    }
    d_.view.IPausa(s.EmPausa == "S");
    d_.view.SBModoAtendimento(s.TipoAtendimento == "1" ? "A" : "M");
    d_.view.LNumeroSecund(SecondLine(s));
    // Only ever set here: the clocks clear them.
    if (!s.BinaTempo.empty()) s.ContaAtend = true;
    if (!s.PausaTempo.empty()) s.ContaPausa = true;

    AbrePagina(ramal);
}

void Agente::AbrePagina(const std::string& ramal) {
    AgentState& s = d_.state;
    if (s.Web.empty() && s.WebDac.empty()) return;
    // Comparing tails makes a number dialled with a trunk prefix the same call.
    if (text::LastChars(s.UltimoNumero, 8) == text::LastChars(s.Bina, 8)) return;
    if (text::CodePointCount(s.Bina) < 6 || s.BinaDac.empty()) {
        s.UltimoNumero.clear();
        return;
    }
    const std::string templ = ChooseTemplate(s.Web, s.WebDac, s.BinaDac);
    // Handled from here on, whether or not a page opens.
    s.UltimoNumero = s.Bina;
    const std::string url = FillTemplate(templ, ramal, s.Bina, s.BinaFila, s.BinaDac);
    if (!url.empty()) d_.opener.OpenUrl(url);
}

}  // namespace daduzo
