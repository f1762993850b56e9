// The data module's event stream: framing and rules on the user-interface thread.
#include "ami/ami_event_stream.h"
#include "ami/data_module.h"

namespace daduzo {

void TDM::TelnetAMIDataAvailable(std::string_view block) {
    HandleAmiBlock(framer_, rules_, AmiEventTargets{state_, log_, loop_.clock(), service_}, block);
}

void TDM::TrataEventoAMI(std::string_view message) {
    HandleAmiMessage(rules_, AmiEventTargets{state_, log_, loop_.clock(), service_}, message);
}

}  // namespace daduzo
