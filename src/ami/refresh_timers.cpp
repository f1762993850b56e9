// The data module's refresh scheduling, pending-queues query and clocks.
#include "ami/data_module.h"
#include "ami/refresh_scheduling.h"

namespace daduzo {

void TDM::TimerRefreshTimer() {
    RunRequestedRefresh(state_, log_, loop_.clock(), service_);
}

void TDM::TimerFilaTimer() {
    if (service_ != nullptr) service_->GetPendencia();
}

void TDM::TimerAtendTimeTimer() {
    TickCallClock(state_, view_);
}

void TDM::TimerAtendPauseTimeTimer() {
    TickPauseClock(state_, view_);
}

}  // namespace daduzo
