// Event stream: framing and rules. (Being written; see the event-stream work.)
#include "ami/data_module.h"

namespace daduzo {

void TDM::TelnetAMIDataAvailable(std::string_view) {}
void TDM::TrataEventoAMI(std::string_view) {}

}  // namespace daduzo
