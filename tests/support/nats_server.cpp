/*
 * Builds the broker authorization block, the bridge's options and a three-node broker cluster for
 * the tests. WorkstationPermissions renders one bridge user and two workstation users, and
 * Workstation2001 returns the desk that the first of those users describes. NatsCluster reserves
 * one route port per node and gives every node the same route list and config. Its Start blocks
 * until a message published on each node is heard on every other node.
 */
#include "support/nats_server.h"

#include <nats/nats.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "bridge/broker_users.h"

namespace daduzo::testing {

std::string WorkstationPermissions(const std::string& password_2001) {
    std::vector<std::string> users{BridgeUser("bridge", "bridge-secret")};
    // Desks 2001 and 2002 get users ws2001 and ws2002. Only 2001's password comes from the caller,
    // so a test can make that one user's login differ.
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

NatsCluster::NatsCluster(const std::string& config) {
    constexpr int kNodes = 3;
    std::vector<std::uint16_t> routes;
    std::string list;
    // All route ports are reserved before any node is built, because each node's config lists the
    // routes of all three nodes, its own included.
    for (int i = 0; i < kNodes; ++i) {
        routes.push_back(FreePort("127.0.0.1"));
        list += "    nats-route://127.0.0.1:" + std::to_string(routes.back()) + "\n";
    }
    for (int i = 0; i < kNodes; ++i) {
        // Node i is named node1 to node3 and listens for routes on routes[i]. The shared config is
        // appended after the cluster block.
        nodes_.push_back(std::make_unique<NatsServer>(
            "server_name: node" + std::to_string(i + 1) +
            "\ncluster {\n  name: daduzo\n  listen: 127.0.0.1:" + std::to_string(routes[i]) +
            "\n  routes: [\n" + list + "  ]\n}\n" + config));
    }
}

namespace {

// Whether a message published on `from` reaches a subscriber on `to`.
bool Routed(const std::string& from, const std::string& to) {
    // Subscribes on `to` and flushes, so the subscription is registered before anything is
    // published. It then publishes one message on `from` and waits up to 200 ms for it. Any step
    // that fails leaves heard false.
    natsConnection* sub_nc = nullptr;
    natsConnection* pub_nc = nullptr;
    natsSubscription* sub = nullptr;
    natsOptions* opts = nullptr;
    natsOptions_Create(&opts);
    natsOptions_SetUserInfo(opts, "bridge", "bridge-secret");
    bool heard = false;
    // The bridge's user may not subscribe: the probe reads as workstation 2001.
    natsOptions* reader = nullptr;
    natsOptions_Create(&reader);
    natsOptions_SetUserInfo(reader, "ws2001", "secret-2001");
    natsOptions_SetURL(reader, to.c_str());
    natsOptions_SetURL(opts, from.c_str());
    if (natsConnection_Connect(&sub_nc, reader) == NATS_OK &&
        natsConnection_SubscribeSync(&sub, sub_nc, "daduzo.fila") == NATS_OK &&
        natsConnection_Flush(sub_nc) == NATS_OK &&
        natsConnection_Connect(&pub_nc, opts) == NATS_OK &&
        natsConnection_PublishString(pub_nc, "daduzo.fila", "probe") == NATS_OK &&
        natsConnection_Flush(pub_nc) == NATS_OK) {
        natsMsg* msg = nullptr;
        heard = natsSubscription_NextMsg(&msg, sub, 200) == NATS_OK;
        natsMsg_Destroy(msg);
    }
    natsSubscription_Destroy(sub);
    natsConnection_Destroy(sub_nc);
    natsConnection_Destroy(pub_nc);
    natsOptions_Destroy(opts);
    natsOptions_Destroy(reader);
    return heard;
}

}  // namespace

void NatsCluster::Start() {
    for (auto& n : nodes_) n->Start();
    // One 10 s deadline covers all six ordered pairs, not each pair on its own. A pair that is not
    // yet routed is retried every 50 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (std::size_t from = 0; from < nodes_.size(); ++from) {
        for (std::size_t to = 0; to < nodes_.size(); ++to) {
            while (from != to && !Routed(nodes_[from]->url(), nodes_[to]->url())) {
                if (std::chrono::steady_clock::now() > deadline) {
                    throw std::runtime_error("the cluster's routes are not up");
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
    }
}

std::string NatsCluster::urls() const {
    std::string list;
    // For example, three nodes give "u1,u2,u3", with no leading or trailing comma.
    for (const auto& n : nodes_) list += (list.empty() ? "" : ",") + n->url();
    return list;
}

std::size_t NatsCluster::NodeOf(const std::string& url) const {
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        if (nodes_[i]->url() == url) return i;
    }
    // Returns size() as the not-found value, so callers compare the result against size().
    return nodes_.size();
}

}  // namespace daduzo::testing
