#include "webservice/status_refresh.h"

#include "core/text.h"
#include "webservice/screen_pop.h"
#include "webservice/status_answer.h"

namespace daduzo {

namespace {

WebRequest Request(const AgentState& s, const char* script) {
    return WebRequest{s.UrlBase + script, {}};
}

}  // namespace

void StatusRefresh::GetAtendInfo(const std::string& ramal) {
    // With the link down the window keeps its last picture.
    if (!d_.link.connected()) return;

    WebRequest request = Request(d_.state, "cxGetAtendInfo.php");
    request.query = {{"ramal", ramal}};
    ++atend_info_pending_;
    d_.web.Ask(std::move(request), [this, ramal](const WebAnswer& answer) {
        --atend_info_pending_;
        ApplyAtendInfo(ramal, answer);
    });
}

void StatusRefresh::ApplyAtendInfo(const std::string& ramal, const WebAnswer& answer) {
    if (d_.timer_fila != nullptr && !d_.timer_fila->running()) d_.timer_fila->start();
    // Nothing learnt: the window keeps the last values and says they are old.
    if (!answer.ok) {
        d_.events.StatusFailed();
        return;
    }
    AgentState& s = d_.state;
    ApplyStatusAnswer(answer.text, s);
    if (s.StatusLogin == "Deslogado") {
        s.EmPausa.clear();
        s.PausaMotivo.clear();
        s.PausaTempo.clear();
    }
    // Only ever set here: the clocks clear them.
    if (!s.BinaTempo.empty()) s.ContaAtend = true;
    if (!s.PausaTempo.empty()) s.ContaPausa = true;
    d_.events.StatusApplied();
    AbrePagina(ramal);
}

void StatusRefresh::AbrePagina(const std::string& ramal) {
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

void StatusRefresh::GetPendencia() {
    ++pendencia_pending_;
    d_.web.Ask(Request(d_.state, "cxGetPendencia.php"), [this](const WebAnswer& answer) {
        --pendencia_pending_;
        d_.events.PendenciaApplied(answer.text);
    });
}

}  // namespace daduzo
