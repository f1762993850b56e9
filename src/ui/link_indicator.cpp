/*
 * Turns the health of the AMI link and of the web service into what their indicators show: an icon
 * look, a short name, the state in words and a tool tip. Both describers share one tool-tip
 * builder. It adds since when the state has held and, when one is kept, the last error with its
 * time.
 */
#include "ui/link_indicator.h"

#include "core/activity_log.h"

namespace daduzo {

namespace {

// A default TimePoint means the time is unknown and the "desde" part is left out, e.g. "AMI:
// conectado desde 10:15:02." The error line follows whenever an error is kept, even after
// recovery.
std::string Tooltip(const std::string& state, TimePoint since, const LinkError& last_error) {
    std::string tip = state;
    if (since != TimePoint{}) tip += " desde " + FormatSince(since);
    tip += '.';
    if (!last_error.empty()) {
        tip += "\nÚltimo erro (" + FormatSince(last_error.at) + "): " + last_error.text;
    }
    return tip;
}

}  // namespace

std::string FormatSince(TimePoint t) {
    // Takes the first 8 characters of FormatStamp's text.
    return FormatStamp(t).substr(0, 8);
}

LinkIndicator DescribeAmiLink(const AmiHealth& health, const LinkError& last_error) {
    LinkIndicator out;
    out.text = "AMI";
    switch (health.state) {
        case AmiHealth::State::kConnecting:
            out.look = LinkIndicator::Look::kWaiting;
            out.state = "AMI: conectando";
            break;
        case AmiHealth::State::kUp:
            out.look = LinkIndicator::Look::kOk;
            out.state = "AMI: conectado";
            break;
        case AmiHealth::State::kDown:
            out.look = LinkIndicator::Look::kRetrying;
            out.state = "AMI: sem conexão, reconectando";
            break;
        case AmiHealth::State::kRefused:
            out.look = LinkIndicator::Look::kRefused;
            out.state = "AMI: login recusado pelo servidor";
            break;
    }
    out.tooltip = Tooltip(out.state, health.since, last_error);
    // A broker text, when present, takes the place of the advice about the refused login.
    if (!health.broker.empty()) {
        // It names the link at fault, the broker's or the bridge's.
        out.tooltip += "\n" + health.broker;
    } else if (health.state == AmiHealth::State::kRefused) {
        out.tooltip += "\nVerifique o usuário e a senha do AMI no servidor.";
    }
    return out;
}

LinkIndicator DescribeWebLink(const WebHealth& health, const LinkError& last_error) {
    LinkIndicator out;
    out.text = "Web";
    switch (health.state) {
        case WebHealth::State::kUnknown:
            out.look = LinkIndicator::Look::kWaiting;
            out.state = "Serviço web: nenhuma resposta ainda";
            break;
        case WebHealth::State::kAnswering:
            out.look = LinkIndicator::Look::kOk;
            out.state = "Serviço web: respondendo";
            break;
        case WebHealth::State::kFailing:
            out.look = LinkIndicator::Look::kFailing;
            out.state = "Serviço web: falhando";
            break;
    }
    // The web indicator's tool tip is the shared one, with nothing added.
    out.tooltip = Tooltip(out.state, health.since, last_error);
    return out;
}

}  // namespace daduzo
