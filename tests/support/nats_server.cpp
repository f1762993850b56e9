#include "support/nats_server.h"


#include "bridge/broker_users.h"

namespace daduzo::testing {

std::string WorkstationPermissions(const std::string& password_2001) {
    std::vector<std::string> users{BridgeUser("bridge", "bridge-secret")};
    for (const char* n : {"1", "2"}) {
        AgentState desk;
        desk.Ramal = std::string("200") + n;
        desk.Canal = "SIP/" + desk.Ramal;
        const std::string password = desk.Ramal == "2001" ? password_2001 : "secret-" + desk.Ramal;
        users.push_back(WorkstationUser("ws" + desk.Ramal, password,
                                        WorkstationSubjects(desk, {std::string("100") + n})));
    }
    return AuthorizationBlock(users);
}

AgentState Workstation2001() {
    AgentState s;
    s.Ramal = "2001";
    s.CodAgente = "1001";
    s.Canal = "SIP/2001";
    return s;
}

Bridge::Options BridgeOptions(std::string host, std::uint16_t port, std::string user,
                              std::string secret, std::string url) {
    Bridge::Options o;
    o.ami_host = std::move(host);
    o.ami_port = port;
    o.ami_user = std::move(user);
    o.ami_secret = std::move(secret);
    o.nats_url = std::move(url);
    o.nats_user = "bridge";
    o.nats_password = "bridge-secret";
    return o;
}

}  // namespace daduzo::testing
