/*
 * Connects the AMI framer and rules to their actions. HandleAmiBlock frames a block, logs each
 * message in log mode, and lets `link` claim it; otherwise HandleAmiMessage matches the rules.
 * RunRule then either does nothing, queries status or waiting calls, or requests a timed refresh.
 * An exception in one message is swallowed so the stream goes on.
 */
#include "ami/ami_event_stream.h"

#include <string>

#include "ami/latin1.h"

namespace daduzo {

namespace {

std::string DescribeSize(std::size_t bytes) {
    constexpr std::size_t kMiB = 1024 * 1024;
    // Exact mebibytes read as MB: 4 MiB gives "4 MB", while 5000000 gives "5000000 bytes".
    if (bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MB";
    return std::to_string(bytes) + " bytes";
}

void RequestRefreshFromEvent(const AmiEventTargets& t) {
    t.log.AddMarker("#### Ativa Timer ####");
    RequestRefresh(t.state, t.clock);
}

void RunRule(int rule, const AmiEventTargets& t) {
    switch (rule) {
        case AmiRules::kNoRule:
        case 0:  // the reply to our own ping
            return;
        case 1:
            // With no service the rule does nothing, and no marker is logged either.
            if (t.service == nullptr) return;
            t.service->GetAtendInfo(t.state.Ramal);
            t.log.AddMarker("#### Atualizacao Imediata ####");
            return;
        case 2:
            if (t.service == nullptr) return;
            t.service->GetPendencia();
            t.log.AddMarker("#### Atualizacao Imediata da Fila####");
            return;
        // Every other rule number, including any not listed here.
        default:
            RequestRefreshFromEvent(t);
    }
}

}  // namespace

void HandleAmiMessage(AmiRules& rules, const AmiEventTargets& targets, std::string_view message) {
    try {
        RunRule(rules.Match(message, targets.state), targets);
    } catch (...) {
        // A failing rule must not stop the stream; the next message goes on.
    }
}

void HandleAmiBlock(AmiFramer& framer, AmiRules& rules, const AmiEventTargets& targets,
                    std::string_view block) {
    const auto on_message = [&](std::string_view message) {
        // Converting is the costly part of logging; skip it with log mode off.
        if (targets.state.ModoLog) targets.log.GravaLog("AMI <=", latin1::ToUtf8(message));
        if (targets.link && targets.link(message)) return;
        HandleAmiMessage(rules, targets, message);
    };
    const auto on_overflow = [&](std::size_t) {
        targets.log.GravaLog("AMI:", "Mensagem descartada: o servidor enviou mais de " +
                                         DescribeSize(framer.MaxUnfinished()) +
                                         " sem terminar a mensagem.");
    };
    framer.Feed(block, on_message, on_overflow);
}

}  // namespace daduzo
