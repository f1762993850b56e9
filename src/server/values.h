#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the server accepts as each kind of value, whether it comes from a desk's
// query or from the admin command line. Pure functions.
namespace daduzo::server::values {

inline constexpr std::size_t kMaxCodeDigits = 16;
inline constexpr std::size_t kMaxNameChars = 80;
inline constexpr std::size_t kMaxPauseTextChars = 60;
inline constexpr std::size_t kMaxQueueNameBytes = 79;  // Asterisk's section names
inline constexpr std::size_t kMaxQueuesPerAgent = 64;
inline constexpr std::size_t kMaxPasswordBytes = 128;
inline constexpr std::size_t kMaxDialChars = 32;
inline constexpr int kMaxPauseId = 999'999'999;

// An agent code or an extension: 1 to 16 ASCII digits.
bool IsCode(std::string_view s);

// A queue name Asterisk accepts and our lists can carry: 1 to 79 bytes of
// ASCII letters, digits, "-", "_", "." and letters outside ASCII (well-formed
// UTF-8); never "|" (the desk's list separator), ",", spaces or controls.
bool IsQueueName(std::string_view s);

// Queue names joined by "|" (a last "|" allowed, as the status answer ends its
// list); nullopt when one is not a queue name or one repeats.
std::optional<std::vector<std::string>> SplitQueueList(std::string_view list);

// Text a desk shows (agent names, pause reasons): well-formed UTF-8 of 1 to
// `max_chars` characters, no control characters, no "!" (the status answer's
// separator), and each character one Windows-1252 has (the desk's code page).
bool IsDisplayText(std::string_view s, std::size_t max_chars);

// 1 to 128 bytes, none of them a control character.
bool IsPassword(std::string_view s);

// A pause reason's id as the desk sends it: 1 to 999999999 in plain digits.
std::optional<int> ParsePauseId(std::string_view s);

// A number to dial: 1 to 32 of the digits and "*", "#", "+".
bool IsDialNumber(std::string_view s);

// A call-control code: "*0", "*3", "*4", "#", or "*2" + a number + "#".
bool IsCallControlCode(std::string_view s);

// A channel as the desk sends it without its technology ("2001"): 1 to 80 of
// ASCII letters, digits, "-", "_", ".", "@".
bool IsChannelName(std::string_view s);

// The agent code of "Agent/1001" or "1001" (the prefix in any letter case).
std::optional<std::string> AgentCodeOf(std::string_view s);

// The agent code of the dialling channel the desk sends: "local/1001@agentes-dial".
std::optional<std::string> DialChannelAgent(std::string_view s);

}  // namespace daduzo::server::values
