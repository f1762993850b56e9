#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/agent_state.h"

namespace daduzo {

// The broker subjects that carry AMI events from daduzo-bridge to the desktops.
//
// An event goes out under the subjects of the values the event rules look at:
//   daduzo.ramal.<v>   ExtensionStatus Exten, DaduzoUpdate Header1, the
//                      CallerIDNum of DialEnd, NewConnectedLine and AgentLogin
//   daduzo.agente.<v>  DeviceStateChange of the agent's Local/<v> device
//   daduzo.canal.<v>   Hangup of a channel <v>-<unique suffix>
//   daduzo.fila        queue device changes and the "fila" update, for everyone
// A desktop subscribes to the subjects of its own Ramal, CodAgente and Canal,
// to daduzo.fila and to the bridge's own news (bridge_status.h), and runs the unchanged rules on
// what arrives, so a subject may carry more than a rule needs but never less. Values are matched
// whole: extension 12 does not receive extension 123's events.
//
// Values are lowered and every byte outside [a-z0-9_-] is written as %XX, so
// no value can end a subject token or act as a wildcard.
std::string SubjectToken(std::string_view value);

// The subjects of one framed message (marked form, one character per byte);
// empty when no rule could act on it.
std::vector<std::string> SubjectsOfEvent(std::string_view message);

// The subjects a desktop subscribes to for its state's values (UTF-8); a value
// that is empty, or that no event could carry, gives none. The queue subject
// and the bridge's subject come always.
std::vector<std::string> SubjectsOfAgent(const AgentState& state);

// The subject every desktop reads.
inline constexpr std::string_view kQueueSubject = "daduzo.fila";

// A framed message back as AMI text, its blank line included: framing it
// again gives the same message.
std::string UnmarkedMessage(std::string_view message);

}  // namespace daduzo
