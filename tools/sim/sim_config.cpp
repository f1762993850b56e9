/*
 * Builds a SimConfig either from built-in defaults or from a JSON document. ParseSimConfig reads
 * ami_users, queues and agents as required non-empty lists and pauses as an optional one. Each
 * item goes through small readers that throw std::runtime_error naming where the fault lies, and
 * Validate then checks the whole result for separator characters, duplicate names and unknown
 * queues. LoadSimConfig reads a file into memory, calls ParseSimConfig and prefixes any error with
 * the path.
 */
#include "sim_config.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stdexcept>

namespace daduzo::sim {

namespace {

using nlohmann::json;

// A key that is missing, is not a string or is empty gives the same message, e.g. agents[0]:
// "code" must be a non-empty string.
std::string Text(const json& object, const char* key, const std::string& where) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string() || it->get<std::string>().empty()) {
        throw std::runtime_error(where + ": \"" + key + "\" must be a non-empty string");
    }
    return it->get<std::string>();
}

// Unlike Text and List, a missing key gives an empty list, so an agent may have no queues and a
// queue no service numbers; empty strings inside the list are accepted.
std::vector<std::string> TextList(const json& object, const char* key, const std::string& where) {
    std::vector<std::string> out;
    const auto it = object.find(key);
    if (it == object.end()) return out;
    if (!it->is_array()) throw std::runtime_error(where + ": \"" + key + "\" must be a list");
    for (const auto& item : *it) {
        if (!item.is_string()) {
            throw std::runtime_error(where + ": \"" + key + "\" must hold strings");
        }
        out.push_back(item.get<std::string>());
    }
    return out;
}

// Used for the three required sections; an empty list is refused just like a missing one.
const json& List(const json& root, const char* key) {
    const auto it = root.find(key);
    if (it == root.end() || !it->is_array() || it->empty()) {
        throw std::runtime_error(std::string("\"") + key + "\" must be a non-empty list");
    }
    return *it;
}

// index appears only in messages, so faults in the third agent read agents[2]: ....
AgentConfig ReadAgent(const json& item, std::size_t index) {
    const std::string where = "agents[" + std::to_string(index) + "]";
    if (!item.is_object()) throw std::runtime_error(where + " must be an object");
    AgentConfig agent;
    agent.code = Text(item, "code", where);
    agent.password = Text(item, "password", where);
    agent.name = Text(item, "name", where);
    agent.ramal = Text(item, "ramal", where);
    // Without canal, the channel is built from the extension, so ramal 2005 gives SIP/2005.
    agent.canal = item.contains("canal") ? Text(item, "canal", where) : "SIP/" + agent.ramal;
    agent.queues = TextList(item, "queues", where);
    // A missing automatic means the agent starts in automatic answering mode.
    agent.automatic = item.value("automatic", true);
    return agent;
}

// These values go into "!"-separated answer lines and "|"-joined queue lists,
// where such characters would change the meaning of the line.
void CheckPlain(const std::string& value, const std::string& what) {
    if (value.find_first_of("!|\r\n") != std::string::npos) {
        throw std::runtime_error(what + " \"" + value + "\" must not contain !, | or a line break");
    }
}

void CheckPlainText(const SimConfig& config) {
    for (const auto& q : config.queues) CheckPlain(q.name, "queue name");
    for (const auto& a : config.agents) {
        // The password is not in this list, so it is the one agent field these separators may
        // appear in.
        for (const auto* v : {&a.code, &a.name, &a.ramal, &a.canal}) CheckPlain(*v, "agent");
    }
    for (const auto& p : config.pauses) CheckPlain(p.description, "pause reason");
}

// Names that the model looks things up by must be unique, and an agent may
// only belong to queues that exist.
void Validate(const SimConfig& config) {
    // Separator characters are checked before duplicates, so a name containing | is reported for
    // that even if it is also repeated.
    CheckPlainText(config);
    // ramais collects extensions; channels are not checked for uniqueness.
    std::set<std::string> queues, codes, ramais;
    // All queue names are collected before the agents are checked, so each agent's queue list can
    // be looked up in the full set.
    for (const auto& q : config.queues) {
        if (!queues.insert(q.name).second) throw std::runtime_error("queue " + q.name + " twice");
    }
    for (const auto& a : config.agents) {
        if (!codes.insert(a.code).second) throw std::runtime_error("agent " + a.code + " twice");
        if (!ramais.insert(a.ramal).second) throw std::runtime_error("ramal " + a.ramal + " twice");
        for (const auto& q : a.queues) {
            if (!queues.count(q)) {
                throw std::runtime_error("agent " + a.code + ": unknown queue " + q);
            }
        }
    }
    // Pause ids must be unique; their descriptions may repeat.
    std::set<int> ids;
    for (const auto& p : config.pauses) {
        if (!ids.insert(p.id).second) {
            throw std::runtime_error("pause reason " + std::to_string(p.id) + " twice");
        }
    }
}

}  // namespace

// The built-in centre mixes automatic and non-automatic agents and SIP and PJSIP channels, and
// every agent has at least one queue.
SimConfig SimConfig::Defaults() {
    SimConfig c;
    c.ami_users = {{"daduzo", "daduzo-sim"}};
    c.queues = {{"suporte", {"40043001", "08007003001"}},
                {"vendas", {"40043002"}},
                {"cobranca", {"40043003"}}};
    c.agents = {
        {"1001", "1234", "Ana Souza", "2001", "SIP/2001", {"suporte", "vendas"}, true},
        {"1002", "1234", "João Conceição", "2002", "SIP/2002", {"suporte"}, false},
        {"1003", "1234", "Márcia Lima", "2003", "PJSIP/2003", {"vendas", "cobranca"}, true},
    };
    c.pauses = {{1, "Almoço"}, {2, "Banheiro"}, {3, "Café"}, {4, "Treinamento"}, {5, "Reunião"}};
    return c;
}

SimConfig ParseSimConfig(std::string_view text) {
    // allow_exceptions is false, so malformed text yields a discarded value instead of an
    // exception; valid JSON that is an array or a number is refused as well.
    const json root = json::parse(text.begin(), text.end(), nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        throw std::runtime_error("not a JSON object");
    }
    SimConfig config;
    for (const auto& item : List(root, "ami_users")) {
        // Each AMI user needs user and secret; read is optional and otherwise keeps AmiUser's
        // default.
        AmiUser user{Text(item, "user", "ami_users"), Text(item, "secret", "ami_users")};
        if (item.contains("read")) user.read = Text(item, "read", "ami_users");
        config.ami_users.push_back(std::move(user));
    }
    for (const auto& item : List(root, "queues")) {
        config.queues.push_back({Text(item, "name", "queues"), TextList(item, "dacs", "queues")});
    }
    const auto& agents = List(root, "agents");
    for (std::size_t i = 0; i < agents.size(); ++i)
        config.agents.push_back(ReadAgent(agents[i], i));
    // pauses may be absent, leaving no pause reasons; when present, each entry needs an integer
    // id, so a floating id such as 1.0 is refused.
    if (const auto it = root.find("pauses"); it != root.end()) {
        for (const auto& item : *it) {
            if (!item.is_object() || !item.contains("id") || !item["id"].is_number_integer()) {
                throw std::runtime_error("pauses: every reason needs a whole-number \"id\"");
            }
            config.pauses.push_back({item["id"].get<int>(), Text(item, "description", "pauses")});
        }
    }
    // Validation runs on the complete config, after every item has been read.
    Validate(config);
    return config;
}

SimConfig LoadSimConfig(const std::string& path) {
    // Binary mode passes the file's bytes unchanged to the JSON parser.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path + ": cannot be opened");
    std::ostringstream text;
    text << in.rdbuf();
    try {
        return ParseSimConfig(text.str());
    } catch (const std::exception& e) {
        // Errors gain the path as a prefix, e.g. centre.json: queue vendas twice.
        throw std::runtime_error(path + ": " + e.what());
    }
}

}  // namespace daduzo::sim
