#include "ami/refresh_scheduling.h"

#include <cstdio>
#include <limits>
#include <optional>

#include "core/text.h"

namespace daduzo {

namespace {

// Reads a clock's count and moves it on by one second. A count that is not a
// whole number stays as it is: the clock shows nothing until a refresh brings
// a number.
std::optional<long long> TakeSecond(std::string& count) {
    const auto s = text::ParseWholeNumber(count);
    if (!s) return std::nullopt;
    if (*s < std::numeric_limits<long long>::max()) count = std::to_string(*s + 1);
    return s;
}

}  // namespace

void RunRequestedRefresh(AgentState& state, ActivityLog& log, const Clock& clock,
                         StatusService* service) {
    if (!state.AtualizaPendente) return;
    if (service != nullptr && service->AtendInfoPending()) return;
    const TimePoint now = clock.now();
    if (AbsMillisBetween(state.AtualizaHora, now) <= kRefreshQuietMillis &&
        AbsMillisBetween(state.AtualizaPrimeira, now) < kRefreshMaxWaitMillis) {
        return;
    }
    log.AddMarker("#### Atualiza Tela ####");
    state.AtualizaPendente = false;
    if (service != nullptr) service->GetAtendInfo(state.Ramal);
}

std::string FormatClockCount(long long seconds) {
    // Floored, so that a negative count still reads as a time of day.
    long long of_day = seconds % 86400;
    if (of_day < 0) of_day += 86400;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld", of_day / 60, of_day % 60);
    return buf;
}

std::optional<std::string> TickCallClock(AgentState& state) {
    if (!state.ContaAtend) return std::nullopt;
    if (state.BinaTempo.empty()) {
        state.ContaAtend = false;
        return std::string();
    }
    const auto s = TakeSecond(state.BinaTempo);
    return s ? FormatClockCount(*s) : std::string();
}

std::optional<std::string> TickPauseClock(AgentState& state) {
    if (!state.ContaPausa) return std::nullopt;
    if (state.PausaTempo.empty()) {
        // During a consultation the label shows the consulted party's time.
        if (state.Consulta.empty()) return std::string();
        return std::nullopt;
    }
    const auto s = TakeSecond(state.PausaTempo);
    if (!s) return std::string();
    std::string shown = FormatClockCount(*s);
    if (!state.PausaMotivo.empty()) {
        for (const Pausa& p : state.Pausas) {
            if (p.id == state.PausaMotivo) {
                shown = p.descricao + " - " + shown;
                break;
            }
        }
    }
    return shown;
}

}  // namespace daduzo
