/*
 * Checks a config.ini the way the program reads it, and adds report lines under the section
 * "config.ini". CheckConfig first lets LoadConfig fill an AgentState. It then rereads the raw
 * lines itself to learn which key each line sets, which line set it last and which earlier lines
 * that one overrides. Next it walks the fixed key table in order and sends each value to a
 * reporter by kind: on/off flags, the digits-only prefix, the log cap, enciphered credentials
 * (deciphered with the default key, then checked for characters the login cannot carry) or a plain
 * value. The returned ConfigFacts tells the later checks whether the file was readable and whether
 * the AMI and broker credentials are usable.
 */
#include "check/config_check.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>

#include "core/activity_log.h"
#include "core/cipher.h"
#include "core/config_file.h"
#include "core/errors.h"
#include "core/text.h"

namespace daduzo::check {

namespace {

// Section name for every report line this file adds, the file-level lines included.
constexpr char kSection[] = "config.ini";

// One known key: its text as matched on a line, with the trailing ":="; whether a missing or empty
// value fails; and the two phrases that report lines quote.
struct KeyInfo {
    std::string_view text;
    bool needed;
    const char* meaning;
    const char* when_absent;
};

// The keys in the order they are reported. The template size must equal the number of entries, and
// kKeys.size() is printed in the file summary as the total.
constexpr std::array<KeyInfo, 19> kKeys = {{
    {"Ramal:=", true, "the agent's extension", "no status, no call list, no events for the agent"},
    {"Canal:=", true, "the extension's channel, sent with the commands and matched in Hangup",
     "commands go out with an empty channel"},
    {"Serv:=", true, "the server: AMI host and host of the web service", "nothing to connect to"},
    {"OnTop:=", false, "\"S\" keeps the windows above the others", "normal windows"},
    {"OnLog:=", false, "\"S\" turns log mode on (activity log, larger window)", "log mode off"},
    {"Web:=", false, "screen-pop address template", "no screen pop unless a WebDac line matches"},
    {"Versao:=", false, "main window caption", "empty caption"},
    {"UserSrv:=", true, "AMI user name, enciphered", "no AMI login"},
    {"PassSrv:=", true, "AMI secret, enciphered", "no AMI login"},
    {"WebDac:=", false, "screen-pop template for one DAC (DAC|template)", "none"},
    {"Notifica:=", false, "\"N\" turns the desktop notification of a new call off",
     "a notification for each new call"},
    {"Bandeja:=", false, "\"N\" turns the tray icon off",
     "a tray icon where the desktop has a tray"},
    {"Destaca:=", false, "\"S\" also brings the window to the front at a new call",
     "the window only asks for attention"},
    {"PrefixoInternacional:=", false, "what the \"+\" of a telephone link becomes",
     "the \"+\" is dropped"},
    {"DiscaLink:=", false, "\"S\" dials a telephone link at once when no call is up",
     "a link only fills the number field"},
    {"LimiteLog:=", false, "the most the log mode's file may take, in MB (oldest lines go first)",
     "256 MB"},
    {"Nats:=", false, "the broker the events come from (daduzo-bridge), instead of an AMI session",
     "an AMI session of its own at Serv:5038"},
    {"UserNats:=", false, "the broker user name, enciphered", "no broker user"},
    {"PassNats:=", false, "the broker user's password, enciphered", "no broker password"},
}};

// The AMI login pair. A broker setup does not need it, and PlainFault checks it against AMI rules.
bool IsAmiCredential(std::string_view key) {
    return key == "UserSrv:=" || key == "PassSrv:=";
}
// The broker login pair, checked against the JSON rules of PlainFault.
bool IsBrokerCredential(std::string_view key) {
    return key == "UserNats:=" || key == "PassNats:=";
}

// What the line scan learned about one key, filled in file order.
struct SeenKey {
    int line = 0;  // the last line that set it
    std::string value;
    // Line numbers of earlier settings, reported as overridden. It is empty when the key appears
    // once.
    std::vector<int> earlier;
};

// The whole file as bytes, read without newline translation, for DecodeConfigText. A stream that
// cannot be read gives an empty string.
std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The report item name is the key without its final ":=", so "Serv:=" gives "Serv". It needs at
// least two characters, which every kKeys entry has.
std::string Name(std::string_view key_text) {
    return std::string(key_text.substr(0, key_text.size() - 2));
}

std::string Quoted(std::string_view value) {
    return "\"" + std::string(value) + "\"";
}

// Advice appended to most credential faults, telling how to produce a value that deciphers.
constexpr char kRemake[] =
    "make it again with \"daduzo-credentials encipher\" and write what it prints right after "
    "\":=\", with nothing after it on the line";

// Returns true and sets *plain only when the text converts to CP1252 bytes and DecifraTexto
// accepts them with the default key. A failed conversion or an Error gives false and leaves *plain
// as it was, because the assignment never runs.
bool Deciphers(const std::string& stored, std::string* plain) {
    const std::optional<std::string> bytes = text::Utf8ToCp1252(stored);
    if (!bytes) return false;
    try {
        *plain = text::Cp1252ToUtf8(DecifraTexto(*bytes, DefaultKey()));
        return true;
    } catch (const Error&) {
        return false;
    }
}

// Plural(1, "space", "spaces") gives "1 space"; Plural(3, ...) gives "3 spaces".
std::string Plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// What is wrong with a stored credential that does not decipher, and what the
// administrator does about it.
std::string CredentialFault(const std::string& stored) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    // first is the index of the first non-blank character, or size() when there is none; end is
    // one past the last non-blank. For "  abc " (size 6), first is 2 and end is 6 - 1 = 5.
    const std::size_t first =
        std::find_if_not(stored.begin(), stored.end(), blank) - stored.begin();
    const std::size_t end =
        stored.size() - (std::find_if_not(stored.rbegin(), stored.rend(), blank) - stored.rbegin());
    std::string plain;
    // The trimmed text is tried only when something is left and trimming removed something. If it
    // then deciphers, the blanks are the whole fault: "  abc " gives "2 spaces before the value
    // and 1 space after it; delete them".
    if (first < end && (first > 0 || end < stored.size()) &&
        Deciphers(stored.substr(first, end - first), &plain)) {
        const std::size_t after = stored.size() - end;
        std::string where;
        if (first > 0) where = Plural(first, "space", "spaces") + " before the value";
        if (after > 0) {
            where += (first > 0 ? " and " : "") + Plural(after, "space", "spaces") + " after " +
                     (first > 0 ? "it" : "the value");
        }
        return "does not decipher: " + where + "; delete " + (first + after == 1 ? "it" : "them") +
               " (the program reads everything after \":=\" to the end of the line)";
    }
    // Also reached when the trimmed value still fails to decipher. first >= end means the value is
    // all blanks, or empty.
    if (first >= end) {
        return (stored.empty() ? "is empty: " : "holds only spaces: ") + std::string(kRemake);
    }
    // Text that cannot convert to CP1252 holds a character no stored value can have.
    if (!text::Utf8ToCp1252(stored)) {
        return "does not decipher: it holds a character that no stored value has; " +
               std::string(kRemake);
    }
    std::string why;
    // Runs the decipher again only to capture the Error message, which chooses the advice below.
    try {
        DecifraTexto(*text::Utf8ToCp1252(stored), DefaultKey());
    } catch (const Error& e) {
        why = e.what();
    }
    // Checked after the trim case, so a blank here lies inside the value, or around a value that
    // fails even when trimmed.
    if (std::any_of(stored.begin(), stored.end(), blank)) {
        return "does not decipher (" + why + "): it has a space inside; " + kRemake;
    }
    // Compares the exact texts of these two Errors. Any other message falls through to the general
    // advice.
    if (why == "Invalid Base64 length" || why == "Invalid file format") {
        return "does not decipher (" + why + "): it is not a whole stored value (cut short when " +
               "copied, or the plain text instead of its stored form); " + kRemake;
    }
    return "does not decipher (" + why + "): it is not a stored value (the plain text instead " +
           "of its stored form?); " + kRemake;
}

// Why a deciphered credential cannot work, or nothing.
std::optional<std::string> PlainFault(const std::string& plain, bool ami) {
    // Bytes below 0x20, and DEL.
    const auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; };
    // Broker credentials may hold any other byte, non-ASCII included; only the characters that
    // break the unescaped JSON fail them.
    if (!ami) {
        // The NATS client library writes them into its JSON greeting unescaped.
        if (std::any_of(plain.begin(), plain.end(),
                        [&](char c) { return c == '"' || c == '\\' || control(c); })) {
            return std::string(
                "deciphers, but holds a quote, a backslash or a control character, which the "
                "broker client sends unescaped: the broker cannot read the login; choose another");
        }
        return std::nullopt;
    }
    // For AMI, control characters point to a damaged value or a wrong key rather than a poor
    // choice of name, so the advice is to make the value again.
    if (std::any_of(plain.begin(), plain.end(), control)) {
        return "deciphers to text with control characters, which no AMI user or secret holds: "
               "the value is damaged or was made with another key; " +
               std::string(kRemake);
    }
    // plain is UTF-8 from Cp1252ToUtf8, so any byte of 0x80 or more means a non-ASCII character.
    if (std::any_of(plain.begin(), plain.end(),
                    [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        return std::string(
            "deciphers, but holds characters outside ASCII, which the program sends to AMI as "
            "\"?\": the login cannot succeed; give the AMI user an ASCII name and secret");
    }
    return std::nullopt;
}

// A flag that only one exact value changes: "S" turns it on, or "N" off.
void ReportFlag(Report& report, const KeyInfo& key, const SeenKey& seen, std::string_view changer) {
    // changed holds only for exactly the changer. For "S" flags only "S" is on; for "N" flags
    // everything but "N" is on. So Bandeja "n" reports on, with a note that only exactly "N" means
    // off.
    const bool changed = seen.value == changer;
    const bool on = changer == "S" ? changed : !changed;
    std::string text = Quoted(seen.value) + ": " + (on ? "on" : "off") + " - " + key.meaning;
    // No note for an empty value, which reads as simply unset.
    if (!changed && !seen.value.empty()) {
        text += " (anything but exactly " + Quoted(changer) + " means " + (on ? "on" : "off") + ")";
    }
    report.Add(kSection, Name(key.text), Verdict::kOk, text);
}

// Reports one credential and returns whether it is usable, meaning it deciphers and passes
// PlainFault. The user name is shown in clear; the password shows only its length in code points.
bool ReportCredential(Report& report, const KeyInfo& key, const SeenKey& seen, bool is_user) {
    std::string plain;
    if (!Deciphers(seen.value, &plain)) {
        report.Add(kSection, Name(key.text), Verdict::kFail, CredentialFault(seen.value));
        return false;
    }
    // IsAmiCredential picks the AMI rules; the broker pair gets the JSON rules.
    if (const auto fault = PlainFault(plain, IsAmiCredential(key.text))) {
        report.Add(kSection, Name(key.text), Verdict::kFail, *fault);
        return false;
    }
    const std::string who = IsBrokerCredential(key.text) ? "the broker user " : "the AMI user ";
    report.Add(kSection, Name(key.text), Verdict::kOk,
               is_user ? "deciphers to " + who + Quoted(plain)
                       : "deciphers (" + std::to_string(text::CodePointCount(plain)) +
                             " characters; not shown)");
    return true;
}

// A needed key with an empty value fails with its when_absent consequence. Otherwise a leading or
// trailing space only warns, because the value keeps it.
void ReportValue(Report& report, const KeyInfo& key, const SeenKey& seen) {
    std::string text = Quoted(seen.value) + " - " + key.meaning;
    Verdict verdict = Verdict::kOk;
    if (key.needed && seen.value.empty()) {
        verdict = Verdict::kFail;
        text = "empty - " + std::string(key.meaning) + ": " + key.when_absent;
    } else if (!seen.value.empty() && (seen.value.front() == ' ' || seen.value.back() == ' ')) {
        verdict = Verdict::kWarn;
        text += " (the spaces around it are part of the value)";
    }
    report.Add(kSection, Name(key.text), verdict, text);
}

// Only the prefix's digits go before the number.
void ReportPrefix(Report& report, const KeyInfo& key, const SeenKey& seen) {
    // "+55" keeps "55" and warns; "0055" is all digits and goes to ReportValue. An empty value
    // also equals its empty digit string, so it takes the ReportValue path.
    std::string digits;
    for (const char c : seen.value) {
        if (c >= '0' && c <= '9') digits += c;
    }
    if (digits == seen.value) return ReportValue(report, key, seen);
    report.Add(
        kSection, Name(key.text), Verdict::kWarn,
        Quoted(seen.value) + " - " + key.meaning + ": only its digits count, " + Quoted(digits));
}

}  // namespace

// Uses XDG_CONFIG_HOME when set and non-empty, else HOME/.config. When HOME is unset it falls back
// to ./.config.
std::filesystem::path UsualConfigPath() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && *xdg != '\0') return std::filesystem::path(xdg) / "daduzo" / "config.ini";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : ".") / ".config" / "daduzo" / "config.ini";
}

ConfigFacts CheckConfig(const std::filesystem::path& file, Report& report) {
    ConfigFacts facts;
    // LoadConfig is the program's own reader, so its Error becomes the file-level fault. After it,
    // readable stays false and no key is checked.
    try {
        LoadConfig(file, facts.state);
    } catch (const Error& e) {
        report.Add(kSection, "file", Verdict::kFail, e.what());
        return facts;
    }
    facts.readable = true;

    // Rereads the same file to see line by line what LoadConfig keeps only as final values.
    const std::vector<std::string> lines = DecodeConfigText(ReadFile(file));
    // Keyed by the key text, so seen.size() counts distinct keys, not lines.
    std::map<std::string_view, SeenKey> seen;
    std::vector<WebDacEntry> web_dac;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int number = static_cast<int>(i + 1);
        const std::string_view key = ConfigKeyOfLine(lines[i]);
        // A line holding ":=" that names no known key gets a warning. Other unmatched lines, such
        // as blank ones, pass silently.
        if (key.empty()) {
            if (lines[i].find(":=") != std::string::npos) {
                report.Add(kSection, "line " + std::to_string(number), Verdict::kWarn,
                           Quoted(lines[i]) +
                               " sets nothing: no key matches (keys are case-sensitive, "
                               "with no space before \":=\")");
            }
            continue;
        }
        SeenKey& s = seen[key];
        if (s.line != 0) s.earlier.push_back(s.line);
        s.line = number;
        // The value is everything after the first ":=" to the end of the line, blanks included.
        s.value = lines[i].substr(lines[i].find(":=") + 2);
    }
    report.Add(kSection, "file", Verdict::kOk,
               std::to_string(lines.size()) + " lines, " + std::to_string(seen.size()) +
                   " of the " + std::to_string(kKeys.size()) + " keys");

    // Through a broker the workstation holds no AMI credentials.
    const bool broker = !facts.state.Nats.empty();
    bool user_ok = false;
    bool pass_ok = false;
    bool broker_user_ok = false;
    bool broker_pass_ok = false;
    // Walks kKeys, not seen, so every known key gets a line in table order. It also means PassSrv
    // is handled after UserSrv has set user_ok.
    for (const KeyInfo& key : kKeys) {
        const auto it = seen.find(key.text);
        if (it == seen.end()) {
            // With Nats set, missing AMI credentials are only info.
            if (broker && IsAmiCredential(key.text)) {
                report.Add(kSection, Name(key.text), Verdict::kInfo,
                           "missing - not needed: the events come from the broker (Nats)");
            } else if (broker && IsBrokerCredential(key.text) &&
                       seen.count(key.text == "UserNats:=" ? "PassNats:=" : "UserNats:=") == 0) {
                // Warns only when both broker keys are missing. When the other one is present,
                // this key gets the generic info line, and the mismatch fails after the loop.
                report.Add(kSection, Name(key.text), Verdict::kWarn,
                           "missing - " + std::string(key.meaning) +
                               ": the broker must then let anyone in, and read every desk's "
                               "events");
            } else {
                report.Add(kSection, Name(key.text), key.needed ? Verdict::kFail : Verdict::kInfo,
                           "missing - " + std::string(key.meaning) + ": " + key.when_absent);
            }
            continue;
        }
        const SeenKey& s = it->second;
        // WebDac may be set on many lines. Its count comes from the parsed state, and no override
        // lines are reported for it.
        if (key.text == "WebDac:=") {
            report.Add(kSection, "WebDac", Verdict::kOk,
                       std::to_string(facts.state.WebDac.size()) + " line(s) - " + key.meaning);
            continue;
        }
        // Overridden lines are listed before the key's own verdict.
        for (int earlier : s.earlier) {
            report.Add(kSection, Name(key.text), Verdict::kInfo,
                       "line " + std::to_string(earlier) + " is overridden by line " +
                           std::to_string(s.line));
        }
        if (key.text == "OnTop:=" || key.text == "OnLog:=" || key.text == "Destaca:=" ||
            key.text == "DiscaLink:=") {
            ReportFlag(report, key, s, "S");
        } else if (key.text == "PrefixoInternacional:=") {
            ReportPrefix(report, key, s);
        } else if (key.text == "Notifica:=" || key.text == "Bandeja:=") {
            ReportFlag(report, key, s, "N");
        } else if (key.text == "LimiteLog:=" && !LogCapOfSetting(s.value)) {
            report.Add(kSection, Name(key.text), Verdict::kWarn,
                       Quoted(s.value) + " is not a whole number of MB from 1 to 1048576 - " +
                           key.when_absent + " used");
        } else if (key.text == "UserNats:=") {
            broker_user_ok = ReportCredential(report, key, s, true);
        } else if (key.text == "PassNats:=") {
            broker_pass_ok = ReportCredential(report, key, s, false);
        } else if (key.text == "UserSrv:=") {
            user_ok = ReportCredential(report, key, s, true);
        } else if (key.text == "PassSrv:=") {
            pass_ok = ReportCredential(report, key, s, false);
            // seen.count keeps this note away when UserSrv is simply absent.
            if (pass_ok && !user_ok && seen.count("UserSrv:=")) {
                report.Add(kSection, "PassSrv", Verdict::kInfo,
                           "but the program leaves it enciphered, as UserSrv does not decipher");
            }
        } else {
            ReportValue(report, key, s);
        }
    }
    report.Add(kSection, "UrlBase", Verdict::kInfo, "web service at " + facts.state.UrlBase);
    // Both AMI keys must be present and usable; a missing key leaves its flag false.
    facts.credentials_ok = user_ok && pass_ok;
    const bool broker_user = seen.count("UserNats:=") > 0;
    const bool broker_pass = seen.count("PassNats:=") > 0;
    // True when both broker keys are absent, or both are present and usable. Exactly one present
    // gives false even without Nats, but it is reported as a failure only when Nats is set.
    facts.broker_credentials_ok =
        broker_user == broker_pass && (!broker_user || (broker_user_ok && broker_pass_ok));
    if (broker && broker_user != broker_pass) {
        report.Add(kSection, broker_user ? "PassNats" : "UserNats", Verdict::kFail,
                   "missing while " + std::string(broker_user ? "UserNats" : "PassNats") +
                       " is set: the broker login cannot work");
    }
    return facts;
}

}  // namespace daduzo::check
