/*
 * Tests ParseCommandLine and the allow list. Serve mode leaves admin empty and fills serve, with
 * defaults for the AMI port, the phone pattern and a loopback-only allow list. Admin mode fills
 * admin with the command kind, code, queues, pause id and name. A bad command line throws
 * UsageError naming what is wrong.
 */
#include "server/server_options.h"

#include <gtest/gtest.h>

#include <sstream>

namespace daduzo::server {
namespace {

// Splits on whitespace only, so a case needing a value with a space builds its vector by hand.
std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The trailing space lets cases append more options.
const std::string kServe = "--listen 0.0.0.0:80 --ami 127.0.0.1 --ami-user daduzo --db /x.db ";

TEST(ServerOptions, ServeMode) {
    const CommandLine cl = ParseCommandLine(Words(kServe));
    EXPECT_FALSE(cl.admin);
    EXPECT_EQ(cl.db, "/x.db");
    EXPECT_EQ(cl.serve.listen_host, "0.0.0.0");
    EXPECT_EQ(cl.serve.listen_port, 80);
    EXPECT_EQ(cl.serve.ami_host, "127.0.0.1");
    // --ami without a port gives 5038.
    EXPECT_EQ(cl.serve.ami_port, 5038);
    EXPECT_EQ(cl.serve.ami_user, "daduzo");
    EXPECT_EQ(cl.serve.phone, "PJSIP/{ramal}");
    // Without --allow, only IPv4 and IPv6 loopback are let in.
    EXPECT_TRUE(cl.serve.allow.Allows("127.0.0.1"));
    EXPECT_TRUE(cl.serve.allow.Allows("::1"));
    EXPECT_FALSE(cl.serve.allow.Allows("10.0.0.5"));
    EXPECT_TRUE(cl.serve.ami_secret_file.empty());

    const CommandLine full = ParseCommandLine(
        Words("--listen=[::]:8080 --ami [fd00::5]:5039 --ami-user=u --db=/y.db "
              "--allow 10.1.0.0/16,fd00::/8 --phone Local/{ramal}@fones --ami-secret-file /s"));
    EXPECT_EQ(full.serve.listen_host, "::");
    EXPECT_EQ(full.serve.listen_port, 8080);
    EXPECT_EQ(full.serve.ami_host, "fd00::5");
    EXPECT_EQ(full.serve.ami_port, 5039);
    EXPECT_TRUE(full.serve.allow.Allows("10.1.200.3"));
    EXPECT_TRUE(full.serve.allow.Allows("::ffff:10.1.0.9"));  // IPv4 through an IPv6 socket
    EXPECT_TRUE(full.serve.allow.Allows("fd12::1"));
    EXPECT_FALSE(full.serve.allow.Allows("127.0.0.1"));  // --allow replaces loopback
    EXPECT_EQ(full.serve.phone, "Local/{ramal}@fones");
    EXPECT_EQ(full.serve.ami_secret_file, "/s");
}

TEST(ServerOptions, AdminCommands) {
    using K = AdminCommand::Kind;
    struct Case {
        const char* line;
        K kind;
        const char* code;
        std::vector<std::string> queues;
        int pause_id;
    };
    // --db may come before or after the command, and --name=Ana works like --name Ana.
    const Case cases[] = {
        {"--db f agent add 1001 --name Ana --queues suporte,vendas",
         K::kAgentAdd,
         "1001",
         {"suporte", "vendas"},
         0},
        {"agent add 1001 --name=Ana --db f", K::kAgentAdd, "1001", {}, 0},
        {"--db f agent queues 1001 vendas", K::kAgentQueues, "1001", {"vendas"}, 0},
        {"--db f agent password 7", K::kAgentPassword, "7", {}, 0},
        {"--db f agent remove 7", K::kAgentRemove, "7", {}, 0},
        {"--db f pause add 3 Café", K::kPauseAdd, "", {}, 3},
        {"--db f pause remove 3", K::kPauseRemove, "", {}, 3},
        {"--db f import a.csv", K::kImport, "", {}, 0},
        {"--db f list", K::kList, "", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const CommandLine cl = ParseCommandLine(Words(c.line));
        ASSERT_TRUE(cl.admin);
        EXPECT_EQ(cl.db, "f");
        EXPECT_EQ(cl.admin->kind, c.kind);
        EXPECT_EQ(cl.admin->code, c.code);
        EXPECT_EQ(cl.admin->queues, c.queues);
        EXPECT_EQ(cl.admin->pause_id, c.pause_id);
    }
    // Values with spaces come as one argument from the shell.
    const CommandLine named =
        ParseCommandLine({"--db", "f", "agent", "add", "1", "--name", "Ana Souza"});
    EXPECT_EQ(named.admin->name, "Ana Souza");
    // An empty queue list argument gives no queues, while "a,,b" is refused below.
    const CommandLine none = ParseCommandLine({"--db", "f", "agent", "queues", "1", ""});
    EXPECT_TRUE(none.admin->queues.empty());
}

TEST(ServerOptions, HelpAndVersionWinOverEverythingElse) {
    EXPECT_TRUE(ParseCommandLine(Words("--help")).help);
    // -h wins even with an unknown action.
    EXPECT_TRUE(ParseCommandLine(Words("--db f agent bogus -h")).help);
    EXPECT_TRUE(ParseCommandLine(Words("--version")).version);
}

TEST(ServerOptions, ABadCommandLineSaysWhatIsWrong) {
    struct Case {
        const char* line;
        const char* message_part;
    };
    const Case cases[] = {
        {"", "serve mode needs --listen"},
        {"--listen 0.0.0.0:80 --ami h --ami-user u", "--db FILE is needed"},
        {"--listen 0.0.0.0 --ami h --ami-user u --db f", "--listen wants ADDR:PORT"},
        {"--listen 0.0.0.0:99999 --ami h --ami-user u --db f", "--listen wants ADDR:PORT"},
        {"--listen ::1:80 --ami h --ami-user u --db f", "--listen wants ADDR:PORT"},
        {"--listen 0.0.0.0:80 --ami h:0 --ami-user u --db f", "--ami wants HOST[:PORT]"},
        {"--listen 0.0.0.0:80 --ami h --db f", "serve mode needs --ami-user"},
        {"--listen 0.0.0.0:80 --ami-user u --db f", "serve mode needs --ami HOST"},
        {"--listen", "missing value after --listen"},
        {"--ami-secret", "unknown option --ami-secret"},
        {"--ami-secret xyz --db f", "unknown option --ami-secret"},
        {"--allow 10.0.0.1/8 --listen a:1 --ami h --ami-user u --db f", "\"10.0.0.1/8\" is not"},
        {"--allow 10.0.0.0/33 --listen a:1 --ami h --ami-user u --db f", "is not a network"},
        {"--allow nets --listen a:1 --ami h --ami-user u --db f", "is not a network"},
        {"--phone PJSIP/2001 --listen a:1 --ami h --ami-user u --db f", "{ramal}"},
        {"--db f --listen a:1 list", "--listen is for serve mode"},
        {"--db f agent add 1001", "agent add needs --name"},
        {"--db f agent add 10x1 --name Ana", "agent code \"10x1\""},
        {"--db f agent add 1001 --name Ana!x", "name \"Ana!x\""},
        {"--db f agent add 1001 --name Ana --queues a,,b", "queue name \"\""},
        {"--db f agent add 1001 --name Ana --queues a|b", "queue name \"a|b\""},
        {"--db f agent add 1001 --name Ana --queues a,a", "queue \"a\" is given twice"},
        {"--db f agent add 1001 --name Ana --colour blue", "unknown option --colour"},
        {"--db f agent queues 1001", "the queue list"},
        {"--db f agent", "agent's action is missing"},
        {"--db f agent fly 1001", "unknown command \"agent fly\""},
        {"--db f pause add 0 Café", "pause id must be"},
        {"--db f pause add 3", "the pause TEXT is missing"},
        {"--db f pause add 3 \x01", "pause text"},
        {"--db f list extra", "list: unexpected \"extra\""},
        {"--db f reboot", "unknown command \"reboot\""},
        {"agent add 1001 --name Ana", "--db FILE is needed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        try {
            // A normal return fails the case; an exception of another type escapes and fails the
            // test.
            ParseCommandLine(Words(c.line));
            ADD_FAILURE() << "accepted";
        } catch (const UsageError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
        }
    }
}

TEST(AllowList, NetworksMatchAsWrittenAndNothingElse) {
    struct Case {
        const char* network;
        const char* address;
        bool allowed;
    };
    const Case cases[] = {
        {"192.168.10.0/24", "192.168.10.200", true},
        {"192.168.10.0/24", "192.168.11.1", false},
        {"10.0.0.0/8", "::ffff:10.9.9.9", true},
        {"10.0.0.0/8", "11.0.0.1", false},
        {"172.16.0.0/12", "172.31.255.255", true},
        {"172.16.0.0/12", "172.32.0.0", false},
        {"127.0.0.5", "127.0.0.5", true},
        {"127.0.0.5", "127.0.0.1", false},
        {"0.0.0.0/0", "203.0.113.9", true},
        {"0.0.0.0/0", "::1", false},
        {"fd00::/8", "fdab::1", true},
        {"fd00::/8", "fe80::1", false},
        {"::1", "::1", true},
        {"::1", "not an address", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.network) + " " + c.address);
        const auto net = ParseNetwork(c.network);
        ASSERT_TRUE(net);
        EXPECT_EQ(AllowList({*net}).Allows(c.address), c.allowed);
    }
    // Empty parts, a bad prefix, a prefix longer than the address (129), a short address and host
    // bits set are all refused.
    for (const char* bad : {"", "/8", "10.0.0.0/", "10.0.0.0/x", "10.0.0.0/-1", "1.2.3",
                            "fd00::/129", "10.0.0.1/8"}) {
        EXPECT_FALSE(ParseNetwork(bad)) << bad;
    }
    // NetworkText gives back the written form.
    EXPECT_EQ(NetworkText(*ParseNetwork("fd00::/8")), "fd00::/8");
}

}  // namespace
}  // namespace daduzo::server
