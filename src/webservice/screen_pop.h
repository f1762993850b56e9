#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/agent_state.h"

namespace daduzo {

// Building the screen-pop address. Pure functions.

// The template for a call's DAC: `web`, unless WebDac entries name that DAC
// exactly (case-sensitive), in which case the last such entry's address.
std::string ChooseTemplate(const std::string& web, const std::vector<WebDacEntry>& web_dac,
                           std::string_view bina_dac);

// Percent-encodes a value for insertion into an address: the unreserved
// characters A-Z a-z 0-9 - . _ ~ stay, every other byte of the UTF-8 text
// becomes %XX (upper-case hex). Caller numbers come from outside; encoded they
// can neither break the address nor form a placeholder.
std::string EncodeScreenPopValue(std::string_view value);

// Replaces "%ramal%", "%bina%", "%fila%" and "%dac%" (in any letter case, in
// that order) by the encoded values. The template's own text is left as
// configured.
std::string FillTemplate(std::string_view templ, std::string_view ramal, std::string_view bina,
                         std::string_view fila, std::string_view dac);

}  // namespace daduzo
