#pragma once

#include <string>

#include "check/check_report.h"
#include "core/agent_state.h"

namespace daduzo::check {

struct SampleCall {
    std::string bina = "11987654321";
    std::string fila = "suporte";
};

// The address the program would open for the sample caller with Web and with
// each WebDac template, and the templates it would never use.
void CheckScreenPop(const AgentState& state, SampleCall sample, Report& report);

}  // namespace daduzo::check
