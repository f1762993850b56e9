#include "webservice/status_refresh.h"

#include <utility>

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
    // One at a time: a burst of update events while one is awaited costs one
    // request more, asked once its answer is in, and ends in the same picture.
    if (atend_info_pending_) {
        atend_info_again_ = ramal;
        return;
    }

    WebRequest request = Request(d_.state, "cxGetAtendInfo.php");
    request.query = {{"ramal", ramal}};
    atend_info_pending_ = true;
    d_.web.Ask(std::move(request), [this, ramal](const WebAnswer& answer) {
        atend_info_pending_ = false;
        ApplyAtendInfo(ramal, answer);
        if (auto again = std::exchange(atend_info_again_, std::nullopt)) GetAtendInfo(*again);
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
    if (pendencia_pending_) {
        pendencia_again_ = true;
        return;
    }
    pendencia_pending_ = true;
    d_.web.Ask(Request(d_.state, "cxGetPendencia.php"), [this](const WebAnswer& answer) {
        pendencia_pending_ = false;
        d_.events.PendenciaApplied(answer.text);
        if (std::exchange(pendencia_again_, false)) GetPendencia();
    });
}

}  // namespace daduzo
