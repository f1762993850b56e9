// Refresh scheduling and clocks. (Being written; see the event-stream work.)
#include "ami/data_module.h"

namespace daduzo {

void TDM::TimerRefreshTimer() {}
void TDM::TimerFilaTimer() {}
void TDM::TimerAtendTimeTimer() {}
void TDM::TimerAtendPauseTimeTimer() {}

}  // namespace daduzo
