#include "support/nats_server.h"

namespace daduzo::testing {

std::string WorkstationPermissions() {
    return R"(authorization {
  users = [
    { user: "bridge", password: "bridge-secret",
      permissions: { publish: "daduzo.>", subscribe: { deny: ">" } } }
    { user: "ws2001", password: "secret-2001",
      permissions: { publish: { deny: ">" },
                     subscribe: ["daduzo.ramal.2001", "daduzo.agente.1001",
                                 "daduzo.canal.sip%2F2001", "daduzo.fila"] } }
    { user: "ws2002", password: "secret-2002",
      permissions: { publish: { deny: ">" },
                     subscribe: ["daduzo.ramal.2002", "daduzo.agente.1002",
                                 "daduzo.canal.sip%2F2002", "daduzo.fila"] } }
  ]
})";
}

}  // namespace daduzo::testing
