#include "support/nats_server.h"

#include "bridge/broker_users.h"

namespace daduzo::testing {

std::string WorkstationPermissions() {
    std::vector<std::string> users{BridgeUser("bridge", "bridge-secret")};
    for (const char* n : {"1", "2"}) {
        AgentState desk;
        desk.Ramal = std::string("200") + n;
        desk.Canal = "SIP/" + desk.Ramal;
        users.push_back(WorkstationUser("ws" + desk.Ramal, "secret-" + desk.Ramal,
                                        WorkstationSubjects(desk, {std::string("100") + n})));
    }
    return AuthorizationBlock(users);
}

}  // namespace daduzo::testing
