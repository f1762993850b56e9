/*
 * Decides which of the eleven event rules acts on a message by matching eighteen needles against
 * it. Rebuild turns the state's values into needle texts and sorts each needle into exactly one
 * bitmask or letter bucket. Match rebuilds only when a state value differs from the stored copy.
 * It then runs one colon pass (FindAnchored) for the anchored needles and walks the rules in
 * order, scanning for colon-less needles only when a rule still needs them. The needle table and
 * the masks must always be rebuilt together, since the masks index the table.
 */
#include "ami/ami_rules.h"

#include <bit>
#include <cstring>
#include <initializer_list>

#include "ami/latin1.h"
#include "core/text.h"

namespace daduzo {

namespace {

// Each id is both an index into needles_ and a bit position in the uint32 masks, so the count must
// stay equal to kNeedleCount and below 32.
enum NeedleId : std::size_t {
    kPingPong,
    kUserEvent,
    kHeader1Ramal,
    kHeader1Fila,
    kExtensionStatus,
    kExtenRamal,
    kDeviceStateChange,
    kDeviceLocalCod,
    kHangup,
    kChannelCanal,
    kCodAgentes,
    kDeviceQueue,
    kCallerIdRamal,
    kAppDataCod,
    kAgentLogin,
    kDialEnd,
    kChannelLocalCod,
    kNewConnectedLine,
};

// Sets one bit per id; for example, Mask({kUserEvent, kHeader1Ramal}) is (1 << 1) | (1 << 2) = 6.
constexpr std::uint32_t Mask(std::initializer_list<NeedleId> ids) {
    std::uint32_t m = 0;
    for (const NeedleId id : ids) m |= std::uint32_t{1} << id;
    return m;
}

// Rule n holds when every needle of kRules[n] is found.
constexpr std::array<std::uint32_t, 11> kRules = {
    Mask({kPingPong}),
    Mask({kUserEvent, kHeader1Ramal}),
    Mask({kUserEvent, kHeader1Fila}),
    Mask({kExtensionStatus, kExtenRamal}),
    Mask({kDeviceStateChange, kDeviceLocalCod}),
    Mask({kHangup, kChannelCanal}),
    Mask({kDeviceStateChange, kCodAgentes, kDeviceQueue}),
    Mask({kCallerIdRamal, kAppDataCod, kAgentLogin}),
    Mask({kDialEnd, kCallerIdRamal, kChannelLocalCod}),
    Mask({kNewConnectedLine, kCallerIdRamal}),
    Mask({kDeviceStateChange, kDeviceQueue}),
};

// Only A-Z are mapped; bytes 128 to 255 stay as they are, so Latin-1 capitals are never lowered.
constexpr std::array<unsigned char, 256> MakeLowerTable() {
    std::array<unsigned char, 256> t{};
    for (int i = 0; i < 256; ++i) {
        t[i] = static_cast<unsigned char>(i >= 'A' && i <= 'Z' ? i - 'A' + 'a' : i);
    }
    return t;
}
constexpr std::array<unsigned char, 256> kLower = MakeLowerTable();

// Indexing through unsigned char keeps high bytes, which are negative as char, inside the table.
inline unsigned char Lower(char c) {
    return kLower[static_cast<unsigned char>(c)];
}

}  // namespace

AmiRules::AmiRules() = default;

// The text is the fixed part followed by the value's Latin-1 bytes. When the value cannot be
// converted, only the fixed part is kept and the needle is marked impossible. The anchor is the
// first colon, wherever it falls, so kCodAgentes is anchored only if the agent code itself holds a
// colon.
void AmiRules::SetNeedle(std::size_t index, std::string_view fixed, std::string_view value,
                         bool exact) {
    Needle& n = needles_[index];
    // Messages hold one byte per character; a value that has no such bytes
    // can never be found.
    const auto bytes = latin1::FromUtf8(value);
    n.possible = bytes.has_value();
    n.text.assign(fixed);
    if (bytes) n.text += *bytes;
    n.exact = exact;
    n.anchor = n.text.find(':');
    n.anchored = n.anchor != std::string::npos;
}

// The raw values are kept for the change test in Match, while the needles get lowered copies.
void AmiRules::Rebuild(const AgentState& state) {
    ramal_ = state.Ramal;
    cod_agente_ = state.CodAgente;
    canal_ = state.Canal;
    built_ = true;
    // The message is compared lowered, so every value put into a needle must
    // be lowered too: an extension "R12" or an agent "AG7" would never match.
    const std::string ramal = text::AsciiLower(ramal_);
    const std::string cod_agente = text::AsciiLower(cod_agente_);

    SetNeedle(kPingPong, "Ping: Pong", "", true);
    SetNeedle(kUserEvent, "userevent: daduzoupdate", "");
    SetNeedle(kHeader1Ramal, "header1: ", ramal);
    SetNeedle(kHeader1Fila, "header1: fila", "");
    SetNeedle(kExtensionStatus, "event: extensionstatus", "");
    SetNeedle(kExtenRamal, "exten: ", ramal);
    SetNeedle(kDeviceStateChange, "event: devicestatechange", "");
    SetNeedle(kDeviceLocalCod, "device: local/", cod_agente);
    SetNeedle(kHangup, "event: hangup", "");
    SetNeedle(kChannelCanal, "channel: ", text::AsciiLower(canal_));
    SetNeedle(kCodAgentes, "", cod_agente + "@agentes");
    SetNeedle(kDeviceQueue, "device: queue:", "");
    SetNeedle(kCallerIdRamal, "calleridnum: ", ramal);
    SetNeedle(kAppDataCod, "appdata: ", cod_agente);
    SetNeedle(kAgentLogin, "application: agentlogin", "");
    SetNeedle(kDialEnd, "event: dialend", "");
    SetNeedle(kChannelLocalCod, "channel: local/", cod_agente);
    SetNeedle(kNewConnectedLine, "event: newconnectedline", "");

    // Each needle lands in exactly one place: impossible, unanchored, at_any_colon_ (colon at
    // position 0), or the bucket of the lowered letter left of its colon. For example, "exten: 12"
    // has its anchor at 5 and goes to by_letter_['n'].
    by_letter_.fill(0);
    at_any_colon_ = unanchored_ = impossible_ = 0;
    for (std::size_t i = 0; i < kNeedleCount; ++i) {
        const Needle& n = needles_[i];
        const std::uint32_t bit = std::uint32_t{1} << i;
        if (!n.possible) {
            impossible_ |= bit;
        } else if (!n.anchored) {
            unanchored_ |= bit;
        } else if (n.anchor == 0) {
            at_any_colon_ |= bit;
        } else {
            by_letter_[Lower(n.text[n.anchor - 1])] |= bit;
        }
    }
}

// The bounds test subtracts instead of adding, so it cannot overflow. Lowered needles compare each
// lowered message byte with the needle byte as stored, so an uppercase byte in such a needle can
// never match.
bool AmiRules::MatchesAt(std::string_view message, std::size_t start, const Needle& needle) {
    if (start > message.size() || message.size() - start < needle.text.size()) return false;
    const char* m = message.data() + start;
    const char* t = needle.text.data();
    const std::size_t len = needle.text.size();
    if (needle.exact) return std::memcmp(m, t, len) == 0;
    for (std::size_t k = 0; k < len; ++k) {
        if (Lower(m[k]) != static_cast<unsigned char>(t[k])) return false;
    }
    return true;
}

// Every occurrence of an anchored needle puts the needle's first colon on some colon of the
// message, so testing at each colon finds it. For "Exten: 12", the colon at 5 follows 'n';
// kExtenRamal starts at 5 - 5 = 0 and is compared there. Needles already found are masked out, so
// each needle is compared only until its first hit.
std::uint32_t AmiRules::FindAnchored(std::string_view message) const {
    std::uint32_t found = 0;
    const char* begin = message.data();
    const char* end = begin + message.size();
    for (const char* c = begin; c < end;) {
        c = static_cast<const char*>(std::memchr(c, ':', static_cast<std::size_t>(end - c)));
        if (c == nullptr) break;
        const auto pos = static_cast<std::size_t>(c - begin);
        std::uint32_t candidates = at_any_colon_;
        if (pos > 0) candidates |= by_letter_[Lower(c[-1])];
        candidates &= ~found;
        while (candidates != 0) {
            const int i = std::countr_zero(candidates);
            candidates &= candidates - 1;
            const Needle& n = needles_[static_cast<std::size_t>(i)];
            // Most candidates differ at their first letter: test it before the rest.
            if (pos >= n.anchor && Lower(begin[pos - n.anchor]) == Lower(n.text[0]) &&
                MatchesAt(message, pos - n.anchor, n)) {
                found |= std::uint32_t{1} << i;
            }
        }
        ++c;
    }
    return found;
}

// This is a plain scan from every start position, used only for needles without a colon.
bool AmiRules::Contains(std::string_view message, const Needle& needle) const {
    if (needle.text.size() > message.size()) return false;
    const std::size_t last = message.size() - needle.text.size();
    for (std::size_t i = 0; i <= last; ++i) {
        if (MatchesAt(message, i, needle)) return true;
    }
    return false;
}

int AmiRules::Match(std::string_view message, const AgentState& state) {
    if (!built_ || state.Ramal != ramal_ || state.CodAgente != cod_agente_ ||
        state.Canal != canal_) {
        Rebuild(state);
    }
    std::uint32_t found = FindAnchored(message);
    std::uint32_t searched = 0;
    // The rules are tried in order and the first one fully met wins. Rule 6 precedes rule 10,
    // which needs a subset of its needles. A DeviceStateChange of a queue device lacking
    // "<cod>@agentes" fails rule 6 at the search and returns 10.
    for (std::size_t rule = 0; rule < kRules.size(); ++rule) {
        const std::uint32_t needs = kRules[rule];
        if ((needs & impossible_) != 0) continue;
        // This also skips a rule when any needle it needs is anchored but was not found.
        if ((needs & ~unanchored_ & ~found) != 0) continue;
        // The colon pass settled everything else; search the rest only now.
        std::uint32_t pending = needs & unanchored_ & ~searched;
        while (pending != 0) {
            const int i = std::countr_zero(pending);
            pending &= pending - 1;
            // Recording the search means a colon-less needle is scanned at most once per message,
            // even if several rules need it.
            searched |= std::uint32_t{1} << i;
            if (Contains(message, needles_[static_cast<std::size_t>(i)])) {
                found |= std::uint32_t{1} << i;
            }
        }
        if ((needs & ~found) == 0) return static_cast<int>(rule);
    }
    return kNoRule;
}

}  // namespace daduzo
