/*
 * Turns daduzo-server's argument words into a CommandLine, either serve mode or exactly one admin
 * command. ParseCommandLine first looks for help or version anywhere. It then walks the leading
 * dash words with a Words cursor, taking --db and the serve options. The first word without a dash
 * starts an admin command, which ParseAdmin reads together with any --db after it. Values are
 * checked with the same problem functions Provisioning uses, so a bad code, queue list or pause
 * shows up as a UsageError before any file is touched.
 */
#include "server/server_options.h"

#include <algorithm>
#include <charconv>
#include <tuple>
#include <utility>

#include "server/provisioning.h"
#include "server/values.h"

namespace daduzo::server {

const char* const kServerUsage =
    "usage: daduzo-server --listen ADDR:PORT --ami HOST[:PORT] --ami-user USER --db FILE\n"
    "                     [--allow CIDR[,CIDR...]] [--phone TEMPLATE] [--ami-secret-file FILE]\n"
    "  Serves the call-centre web service for the desks from one Asterisk.\n"
    "  The AMI secret is DADUZO_AMI_SECRET, or the first line of FILE (mode 0600 or\n"
    "  stricter). --allow: the desk networks (default 127.0.0.0/8,::1). --phone: how an\n"
    "  extension's phone is dialled (default PJSIP/{ramal}).\n"
    "\n"
    "       daduzo-server --db FILE COMMAND\n"
    "  agent add CODE --name NAME [--queues Q1,Q2]   the password is DADUZO_AGENT_PASSWORD,\n"
    "                                                or asked on the terminal\n"
    "  agent queues CODE Q1,Q2                       the queues the agent may log into\n"
    "  agent password CODE\n"
    "  agent remove CODE\n"
    "  pause add ID TEXT\n"
    "  pause remove ID\n"
    "  import FILE.csv     rows \"agent,CODE,NAME,PASSWORD[,Q1|Q2]\" and \"pause,ID,TEXT\",\n"
    "                      all or nothing\n"
    "  list\n"
    "\n"
    "  --help, --version\n";

namespace {

// Refuses the empty string, spaces and control characters; "a b" fails because a space is not
// above ' '. A byte of 128 or more fails one comparison or the other, whether char is signed or
// not.
bool IsPrintableAscii(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c > ' ' && c < 127; });
}

// The whole text must be digits: "80x" leaves `end` short and is refused, and "65536" is over the
// limit. "0" passes; --listen keeps it and --ami refuses it itself.
std::optional<std::uint16_t> ParsePort(std::string_view s) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty() || value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

// Walks the words of the command line; options take "--name VALUE" or "--name=VALUE".
class Words {
  public:
    explicit Words(const std::vector<std::string>& args) : args_(args) {}
    bool Done() const { return i_ >= args_.size(); }
    const std::string& Peek() const { return args_[i_]; }
    // Callers that have already checked Done pass an empty `what`, since that message can then
    // never appear.
    std::string Next(const std::string& what) {
        if (Done()) throw UsageError(what + " is missing");
        return args_[i_++];
    }
    // For an option just read: its value.
    std::string Value(const std::string& option, std::optional<std::string>& inline_value) {
        // An inline "--name=value" wins and is cleared, so no word is consumed. Otherwise the next
        // word is the value whatever it looks like: "--name --db" gives the name "--db".
        if (inline_value) return *std::exchange(inline_value, std::nullopt);
        if (Done()) throw UsageError("missing value after " + option);
        return args_[i_++];
    }

  private:
    // This is a reference to the caller's vector, which must outlive this Words; ParseCommandLine
    // keeps both in one scope.
    const std::vector<std::string>& args_;
    std::size_t i_ = 0;
};

struct Option {
    std::string name;
    std::optional<std::string> value;  // from "--name=value"
};

// Splits at the first '=' only. "--name=a=b" gives the value "a=b", and "--db=" gives an empty
// value that is present, not nullopt. A word without '=' comes back whole as the name, which is
// how stray words reach the "unexpected" and "unknown option" errors.
Option SplitOption(const std::string& word) {
    const auto eq = word.find('=');
    if (eq == std::string::npos) return {word, std::nullopt};
    return {word.substr(0, eq), word.substr(eq + 1)};
}

std::vector<Network> ParseAllow(const std::string& list) {
    std::vector<Network> out;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        const std::string item = list.substr(start, comma - start);
        const auto net = ParseNetwork(item);
        if (!net) {
            throw UsageError("--allow: \"" + item +
                             "\" is not a network (10.0.0.0/8, 192.168.1.7, fd00::/8)");
        }
        out.push_back(*net);
        start = comma + 1;
    }
    return out;
}

// The value is read before dispatching, so every serve option takes one. The caller has already
// checked IsServeOption, which is why the last branch is --ami-secret-file. Repeating an option
// overwrites the earlier value.
void ServeOption(const Option& o, Words& words, ServeOptions& s) {
    std::optional<std::string> inline_value = o.value;
    const std::string value = words.Value(o.name, inline_value);
    if (o.name == "--listen") {
        const auto hp = ParseHostPort(value, std::nullopt);
        if (!hp) throw UsageError("--listen wants ADDR:PORT, not \"" + value + "\"");
        std::tie(s.listen_host, s.listen_port) = *hp;
    } else if (o.name == "--ami") {
        // "pbx" becomes ("pbx", 5038); "pbx:0" is refused.
        const auto hp = ParseHostPort(value, 5038);
        if (!hp || hp->second == 0)
            throw UsageError("--ami wants HOST[:PORT], not \"" + value + "\"");
        std::tie(s.ami_host, s.ami_port) = *hp;
    } else if (o.name == "--ami-user") {
        if (!IsPrintableAscii(value)) throw UsageError("--ami-user wants a user name");
        s.ami_user = value;
    } else if (o.name == "--allow") {
        s.allow = AllowList(ParseAllow(value));
    } else if (o.name == "--phone") {
        if (!IsPrintableAscii(value) || value.find("{ramal}") == std::string::npos) {
            throw UsageError("--phone wants a dial string with {ramal}, such as PJSIP/{ramal}");
        }
        s.phone = value;
    } else {
        if (value.empty()) throw UsageError("--ami-secret-file wants a file name");
        s.ami_secret_file = value;
    }
}

// This list and ServeOption's branches must name the same options, or an unlisted name would fall
// into the --ami-secret-file branch.
bool IsServeOption(const std::string& name) {
    return name == "--listen" || name == "--ami" || name == "--ami-user" || name == "--allow" ||
           name == "--phone" || name == "--ami-secret-file";
}

std::string Code(Words& words) {
    const std::string code = words.Next("the agent CODE");
    if (auto problem = CodeProblem(code)) throw UsageError(*problem);
    return code;
}

// The empty-list guard makes "" mean no queues. Without it, "" would give one empty queue. "a,,b"
// gives three items, the empty middle one left for QueuesProblem to judge.
std::vector<std::string> Queues(const std::string& list) {
    std::vector<std::string> queues;
    std::size_t start = 0;
    while (!list.empty() && start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        queues.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    if (auto problem = QueuesProblem(queues)) throw UsageError(*problem);
    return queues;
}

int PauseId(Words& words) {
    const std::string text = words.Next("the pause ID");
    const auto id = values::ParsePauseId(text);
    if (!id) throw UsageError(*PauseProblem({0, ""}));
    return *id;
}

// "agent add" owns every word after its code, so --db is accepted here as well. Each word must be
// an option with a value. The whole record is checked with AgentProblem only after all options are
// read, so the order of --name and --queues does not matter.
void AgentAddOptions(Words& words, AdminCommand& c, std::string& db) {
    bool named = false;
    while (!words.Done()) {
        Option o = SplitOption(words.Next(""));
        const std::string value = words.Value(o.name, o.value);
        if (o.name == "--name") {
            c.name = value;
            named = true;
        } else if (o.name == "--queues") {
            c.queues = Queues(value);
        } else if (o.name == "--db") {
            db = value;
        } else {
            throw UsageError("agent add: unknown option " + o.name);
        }
    }
    if (!named) throw UsageError("agent add needs --name NAME");
    if (auto problem = AgentProblem({c.code, c.name, c.queues})) throw UsageError(*problem);
}

// The arguments of every command but "agent add", which has options of its own.
void AdminArguments(const std::string& command, Words& words, AdminCommand& c) {
    using K = AdminCommand::Kind;
    if (command == "agent queues") {
        c.kind = K::kAgentQueues;
        c.code = Code(words);
        c.queues = Queues(words.Next("the queue list (Q1,Q2; \"\" for none)"));
    } else if (command == "agent password" || command == "agent remove") {
        // Both commands take only the agent code.
        c.kind = command == "agent password" ? K::kAgentPassword : K::kAgentRemove;
        c.code = Code(words);
    } else if (command == "pause add") {
        c.kind = K::kPauseAdd;
        c.pause_id = PauseId(words);
        c.text = words.Next("the pause TEXT");
        if (auto problem = PauseProblem({c.pause_id, c.text})) throw UsageError(*problem);
    } else if (command == "pause remove") {
        c.kind = K::kPauseRemove;
        c.pause_id = PauseId(words);
    } else if (command == "import") {
        c.kind = K::kImport;
        // Only the name is kept; the file is not opened during parsing.
        c.file = words.Next("the CSV FILE");
    } else if (command == "list") {
        c.kind = K::kList;
    } else {
        throw UsageError("unknown command \"" + command + "\"");
    }
}

// Only "agent" and "pause" take a second word. "list extra" becomes the command "list", and the
// loop below then refuses "extra". "agent add" returns early because AgentAddOptions has already
// consumed the rest, --db included.
AdminCommand ParseAdmin(Words& words, std::string& db) {
    AdminCommand c;
    const std::string group = words.Next("the command");
    const std::string verb =
        group == "agent" || group == "pause" ? words.Next(group + "'s action") : "";
    const std::string command = verb.empty() ? group : group + " " + verb;
    if (command == "agent add") {
        c.kind = AdminCommand::Kind::kAgentAdd;
        c.code = Code(words);
        AgentAddOptions(words, c, db);
        return c;
    }
    AdminArguments(command, words, c);
    while (!words.Done()) {  // --db may come last too
        Option o = SplitOption(words.Next(""));
        if (o.name != "--db") throw UsageError(command + ": unexpected \"" + o.name + "\"");
        db = words.Value(o.name, o.value);
    }
    return c;
}

// These are checked only when no admin command follows; the port, allow list, phone and secret
// file have defaults.
void RequireServeOptions(const ServeOptions& s) {
    if (s.listen_host.empty()) throw UsageError("serve mode needs --listen ADDR:PORT");
    if (s.ami_host.empty()) throw UsageError("serve mode needs --ami HOST[:PORT]");
    if (s.ami_user.empty()) throw UsageError("serve mode needs --ami-user USER");
}

}  // namespace

std::optional<std::pair<std::string, std::uint16_t>> ParseHostPort(
    const std::string& text, std::optional<std::uint16_t> default_port) {
    std::string host;
    std::string_view rest;
    // "[::1]:8080" gives host "::1" and rest ":8080". "[::1]" leaves rest empty, so the default
    // port applies.
    if (text.starts_with("[")) {
        const auto close = text.find(']');
        if (close == std::string::npos) return std::nullopt;
        host = text.substr(1, close - 1);
        rest = std::string_view(text).substr(close + 1);
    } else {
        // The last colon splits off the port. "pbx:5038" gives "pbx". With no colon, substr(0,
        // npos) keeps the whole text and rest stays empty.
        const auto colon = text.rfind(':');
        host = text.substr(0, colon);
        if (colon != std::string::npos) rest = std::string_view(text).substr(colon);
        if (host.find(':') != std::string::npos) return std::nullopt;  // IPv6 wants brackets
    }
    // This also refuses an empty host, as in ":80" or "[]:80".
    if (!IsPrintableAscii(host)) return std::nullopt;
    if (rest.empty()) {
        if (!default_port) return std::nullopt;
        return std::pair{host, *default_port};
    }
    // This refuses trailing text after a bracket, as in "[::1]x".
    if (!rest.starts_with(':')) return std::nullopt;
    const auto port = ParsePort(rest.substr(1));
    if (!port) return std::nullopt;
    return std::pair{host, *port};
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine cl;
    // Help and version are found anywhere and win before any check, so "--bogus --help" gives help
    // and no error.
    for (const auto& a : args) {
        cl.help = cl.help || a == "-h" || a == "--help";
        cl.version = cl.version || a == "--version";
    }
    if (cl.help || cl.version) return cl;
    Words words(args);
    std::string first_serve_option;
    // Only leading dash words are options here. The first other word is an admin command's name.
    while (!words.Done() && words.Peek().starts_with("-")) {
        const Option o = SplitOption(words.Next(""));
        if (o.name == "--db") {
            std::optional<std::string> v = o.value;
            cl.db = words.Value(o.name, v);
        } else if (IsServeOption(o.name)) {
            if (first_serve_option.empty()) first_serve_option = o.name;
            ServeOption(o, words, cl.serve);
        } else {
            throw UsageError("unknown option " + o.name);
        }
    }
    if (!words.Done()) {
        cl.admin = ParseAdmin(words, cl.db);
        // This is checked after ParseAdmin, so a bad admin command reports its own error first.
        if (!first_serve_option.empty()) {
            throw UsageError(first_serve_option + " is for serve mode, not for admin commands");
        }
    } else {
        RequireServeOptions(cl.serve);
    }
    // --db is required in both modes; this is checked last, once the rest has parsed.
    if (cl.db.empty()) throw UsageError("--db FILE is needed");
    return cl;
}

}  // namespace daduzo::server
