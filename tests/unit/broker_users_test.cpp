/*
 * Tests how the broker's user entries are built for workstations and for the bridge.
 * WorkstationSubjects lists a desk's ramal and canal subjects, one agente subject per distinct
 * agent, then the fila and ponte subjects. Values are lowered and escaped as the event side writes
 * them. WorkstationUser and BridgeUser each render one entry, and AuthorizationBlock wraps entries
 * in the configuration block. A workstation may subscribe only to its listed subjects and publish
 * nothing, while the bridge publishes under "daduzo." and subscribes to nothing.
 */
#include "bridge/broker_users.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace daduzo {
namespace {

TEST(BrokerUsers, AWorkstationReadsItsPlacesAndItsAgentsSubjectsTheQueueAndTheBridge) {
    struct Case {
        const char* name;
        const char* ramal;
        const char* canal;
        std::vector<std::string> agents;
        std::vector<std::string> subjects;
    } cases[] = {
        {"extension, channel and agents",
         "2001",
         "PJSIP/2001",
         {"1001", "1002"},
         {"daduzo.ramal.2001", "daduzo.canal.pjsip%2F2001", "daduzo.agente.1001",
          "daduzo.agente.1002", "daduzo.fila", "daduzo.ponte"}},
        {"no channel, an agent listed twice",
         "2001",
         "",
         {"1001", "1001"},
         {"daduzo.ramal.2001", "daduzo.agente.1001", "daduzo.fila", "daduzo.ponte"}},
        {"values written as the desktop subscribes to them",
         "20 01",
         "Local/2001@telefones",
         {"A.1"},
         {"daduzo.ramal.20%2001", "daduzo.canal.local%2F2001%40telefones", "daduzo.agente.a%2E1",
          "daduzo.fila", "daduzo.ponte"}},
        {"an extension no event can carry",
         "2001\xE2\x82\xAC",
         "",
         {},
         {"daduzo.fila", "daduzo.ponte"}},
    };
    // An empty Canal adds no canal subject, a repeated agent yields one subject, and a space
    // becomes "%20". An extension with no single-byte form is left out, leaving only the shared
    // subjects.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AgentState desk;
        desk.Ramal = c.ramal;
        desk.Canal = c.canal;
        EXPECT_EQ(WorkstationSubjects(desk, c.agents), c.subjects);
    }
}

TEST(BrokerUsers, TheEntriesHoldTheirPermissions) {
    // Exact text, including indentation and the final newline, since the block below shows an
    // entry embedded as it stands.
    EXPECT_EQ(WorkstationUser("ws2001", "pw", {"daduzo.ramal.2001", "daduzo.fila"}),
              "    { user: \"ws2001\", password: \"pw\",\n"
              "      permissions: { publish: { deny: \">\" },\n"
              "                     subscribe: [\"daduzo.ramal.2001\", \"daduzo.fila\"] } }\n");
    EXPECT_EQ(AuthorizationBlock({BridgeUser("bridge", "s")}),
              "authorization {\n  users = [\n"
              "    { user: \"bridge\", password: \"s\",\n"
              "      permissions: { publish: \"daduzo.>\", subscribe: { deny: \">\" } } }\n"
              "  ]\n}\n");
}

// The client library sends user and password unescaped: such a user could
// never log in, so no entry is written for it.
TEST(BrokerUsers, ANameOrPasswordTheBrokerCouldNotTakeIsRefused) {
    // Each pair breaks one rule: an empty user, a quote in the user, or a quote, backslash or
    // newline in the password; both builders must throw on every pair.
    const std::pair<std::string, std::string> cases[] = {
        {"", "pw"}, {"ws\"1", "pw"}, {"ws1", "a\"b"}, {"ws1", "a\\b"}, {"ws1", "a\nb"},
    };
    for (const auto& [user, password] : cases) {
        SCOPED_TRACE(user + " / " + password);
        EXPECT_THROW(WorkstationUser(user, password, {"daduzo.fila"}), std::invalid_argument);
        EXPECT_THROW(BridgeUser(user, password), std::invalid_argument);
    }
}

}  // namespace
}  // namespace daduzo
