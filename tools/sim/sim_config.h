#pragma once

#include <string>
#include <string_view>
#include <vector>

// The simulated call centre's people and queues: who may log into the AMI,
// which agents exist, their queues, phones and the pause reasons. Plain values;
// read once at start, never changed afterwards.
namespace daduzo::sim {

struct AmiUser {
    std::string user;
    std::string secret;
    // Read classes as manager.conf writes them ("call,user"); the user gets
    // the events whose Privilege classes are all among them. "all": every event.
    std::string read = "all";
};

struct QueueConfig {
    std::string name;
    std::vector<std::string> dacs;  // service numbers that ring this queue
};

struct AgentConfig {
    std::string code;  // "1001"; the member is "Agent/1001"
    std::string password;
    std::string name;   // UTF-8, accents allowed
    std::string ramal;  // the phone the agent normally sits at
    std::string canal;  // that phone's channel, "SIP/2001"
    std::vector<std::string> queues;
    bool automatic = true;  // answering mode at start
};

struct PauseReason {
    int id = 0;
    std::string description;
};

struct SimConfig {
    std::vector<AmiUser> ami_users;
    std::vector<QueueConfig> queues;
    std::vector<AgentConfig> agents;
    std::vector<PauseReason> pauses;

    // Three agents, three queues, five pause reasons, the AMI user
    // "daduzo" / "daduzo-sim".
    static SimConfig Defaults();
};

// Reads the JSON form (see the README section on the simulator). Throws
// std::runtime_error whose message names the file and what is wrong.
SimConfig LoadSimConfig(const std::string& path);
SimConfig ParseSimConfig(std::string_view json);

}  // namespace daduzo::sim
