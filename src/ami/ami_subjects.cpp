/*
 * Names the broker subjects for AMI events and for a desktop's subscriptions. SubjectsOfEvent
 * lowers the message and classifies it with the same substring tests the rules use. It then splits
 * the message on marked line breaks and turns each "name: value" header into subjects, through
 * Add, which escapes with SubjectToken and drops duplicates. SubjectsOfAgent builds the matching
 * set from the state's values. UnmarkedMessage turns a framed message back into raw AMI text.
 */
#include "ami/ami_subjects.h"

#include <algorithm>

#include "ami/bridge_status.h"
#include "ami/latin1.h"

namespace daduzo {

namespace {

// A marked CR LF, the end of a header line.
constexpr std::string_view kLineBreak = "|_|#";

// Only ASCII is lowered, which keeps the result in step with AmiRules' lowering.
char LowerByte(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), LowerByte);
    return out;
}

// An empty value gives no subject; for example, ("ramal", "12") gives "daduzo.ramal.12".
void Add(std::vector<std::string>& subjects, std::string_view kind, std::string_view value) {
    if (value.empty()) return;
    std::string subject = "daduzo.";
    subject += kind;
    subject += '.';
    subject += SubjectToken(value);
    if (std::find(subjects.begin(), subjects.end(), subject) == subjects.end()) {
        subjects.push_back(std::move(subject));
    }
}

void AddQueue(std::vector<std::string>& subjects) {
    if (std::find(subjects.begin(), subjects.end(), kQueueSubject) == subjects.end()) {
        subjects.emplace_back(kQueueSubject);
    }
}

// "local/1001@agentes-00000001;1" -> "1001"
std::string_view LocalCode(std::string_view local) {
    // When none of the delimiters is present, the whole text is the code.
    return local.substr(0, local.find_first_of("@-;/"));
}

// "sip/2001-0000000a" -> "sip/2001": Asterisk ends a channel's name with a
// unique suffix (and ";1"/";2" for the two halves of a Local channel).
std::string_view ChannelBase(std::string_view channel) {
    channel = channel.substr(0, channel.find(';'));
    const std::size_t dash = channel.rfind('-');
    const std::size_t slash = channel.find('/');
    // The dash is cut only when it comes after the first slash or there is no slash. For example,
    // "local/1001@agentes-00000001;1" becomes "local/1001@agentes".
    if (dash != std::string_view::npos && (slash == std::string_view::npos || dash > slash)) {
        channel = channel.substr(0, dash);
    }
    return channel;
}

// Which kinds of event the message is, with the same tests as the rules.
struct Kinds {
    bool update, extension_status, device_state, hangup, caller;
};

// `low` must already be lowered, since the needles are lowercase.
Kinds KindsOf(std::string_view low) {
    const auto has = [low](std::string_view needle) {
        return low.find(needle) != std::string_view::npos;
    };
    return {
        has("userevent: daduzoupdate"), has("event: extensionstatus"),
        has("event: devicestatechange"), has("event: hangup"),
        has("event: dialend") || has("event: newconnectedline") || has("application: agentlogin")};
}

// One header line: its name (lowered) may end with a rule's header name, as
// the rules' substring tests also match "DestChannel" for "channel".
void AddLineSubjects(const Kinds& k, std::string_view name, std::string_view value,
                     std::vector<std::string>& out) {
    // A "fila" Header1 adds both the queue subject and a ramal subject for the value. Values are
    // not trimmed, so a trailing space becomes %20.
    if (k.update && name.ends_with("header1")) {
        if (value.starts_with("fila")) AddQueue(out);
        Add(out, "ramal", value);
    }
    if (k.extension_status && name.ends_with("exten")) Add(out, "ramal", value);
    if (k.device_state && name.ends_with("device")) {
        if (value.starts_with("local/")) Add(out, "agente", LocalCode(value.substr(6)));
        if (value.starts_with("queue:")) AddQueue(out);
    }
    if (k.hangup && name.ends_with("channel")) Add(out, "canal", ChannelBase(value));
    if (k.caller && name.ends_with("calleridnum")) Add(out, "ramal", value);
}

}  // namespace

// Every byte is lowered and kept if it is in [a-z0-9_-]; otherwise it becomes % and two uppercase
// hex digits. For example, "SIP/2001" becomes "sip%2F2001". Since '%' itself is escaped, each
// token maps back to one value only.
std::string SubjectToken(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string token;
    token.reserve(value.size());
    for (const char raw : value) {
        const char c = LowerByte(raw);
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-') {
            token += c;
        } else {
            const auto b = static_cast<unsigned char>(c);
            token += '%';
            token += kHex[b >> 4];
            token += kHex[b & 15];
        }
    }
    return token;
}

std::vector<std::string> SubjectsOfEvent(std::string_view message) {
    const std::string low = Lowered(message);
    const Kinds kinds = KindsOf(low);
    std::vector<std::string> subjects;
    if (!(kinds.update || kinds.extension_status || kinds.device_state || kinds.hangup ||
          kinds.caller)) {
        return subjects;
    }
    std::string_view rest = low;
    // The last line has no break after it; find then gives npos and substr takes the rest. Lines
    // without ": " are skipped.
    while (!rest.empty()) {
        const std::size_t end = rest.find(kLineBreak);
        const std::string_view line = rest.substr(0, end);
        const std::size_t colon = line.find(": ");
        if (colon != std::string_view::npos) {
            AddLineSubjects(kinds, line.substr(0, colon), line.substr(colon + 2), subjects);
        }
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + kLineBreak.size());
    }
    return subjects;
}

std::vector<std::string> SubjectsOfAgent(const AgentState& state) {
    std::vector<std::string> subjects;
    const auto add = [&](std::string_view kind, const std::string& value) {
        // Events hold one byte per character: a value beyond Latin-1 never matches.
        if (const auto bytes = latin1::FromUtf8(value)) Add(subjects, kind, *bytes);
    };
    add("ramal", state.Ramal);
    add("agente", state.CodAgente);
    add("canal", state.Canal);
    AddQueue(subjects);
    // The bridge subject is appended without the duplicate test and always comes last.
    subjects.emplace_back(kBridgeSubject);
    return subjects;
}

// "|_" becomes CR and "|#" becomes LF; any other '|' is copied. The final CR LF CR LF is the
// separator the framer strips, so "a|_|#b" becomes "a\r\nb\r\n\r\n".
std::string UnmarkedMessage(std::string_view message) {
    std::string raw;
    raw.reserve(message.size() + 4);
    for (std::size_t i = 0; i < message.size(); ++i) {
        if (message[i] == '|' && i + 1 < message.size() &&
            (message[i + 1] == '_' || message[i + 1] == '#')) {
            raw += message[i + 1] == '_' ? '\r' : '\n';
            ++i;
        } else {
            raw += message[i];
        }
    }
    raw += "\r\n\r\n";
    return raw;
}

}  // namespace daduzo
