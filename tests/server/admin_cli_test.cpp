// daduzo-server's admin commands run as a process, as an administrator would,
// on the file a server may be using at the same moment.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "server/sqlite_directory.h"
#include "server_files.h"
#include "support/child_process.h"

namespace daduzo::server {
namespace {

using testing::ProgramOutcome;
using testing::TempFolder;

// Each test gets its own temporary folder with one database path in it. Run puts that path in
// front of every command, so all commands in a test work on the same file. List reads back what
// the file holds, as the program prints it.
class AdminCli : public ::testing::Test {
  protected:
    // `env`'s DADUZO_AGENT_PASSWORD is "1234" unless the test says otherwise.
    ProgramOutcome Run(std::vector<std::string> args, std::map<std::string, std::string> env = {
                                                          {"DADUZO_AGENT_PASSWORD", "1234"}}) {
        // The env map, when one is given, replaces the default whole, so a test passing its own
        // map has no password unless that map sets one.
        args.insert(args.begin(), {"--db", db_});
        // Runs the built server program with these arguments and environment, and gives back its
        // exit code, stdout and stderr.
        return testing::RunProgram(DADUZO_SERVER_PROGRAM, args, env);
    }
    // Each agent and pause reason is one tab-separated line, as the expected strings below show.
    // The exit code is not checked here.
    std::string List() { return Run({"list"}).out; }
    void WriteFile(const std::string& path, const std::string& text) {
        // Binary mode writes the text byte for byte, so CRLF line ends in a test's CSV reach the
        // program unchanged.
        std::ofstream(path, std::ios::binary) << text;
    }

    // folder_ must be declared before db_. Members are built in declaration order, and db_ calls
    // folder_.File.
    TempFolder folder_;
    std::string db_ = folder_.File("centre.db");
};

// The steps run in order on one file, and each relies on the ones before. For example, 1001 exists
// when the duplicate add runs, and reason 1 already holds "Almoço" when reason 2 tries the same
// text.
TEST_F(AdminCli, ProvisionsACentreStepByStep) {
    struct Step {
        std::vector<std::string> args;
        int exit_code;
        const char* out;  // part of stdout (exit 0) or stderr
    };
    const Step steps[] = {
        {{"agent", "add", "1001", "--name", "Ana Souza", "--queues", "suporte,vendas"},
         0,
         "agent 1001 added"},
        {{"agent", "add", "1002", "--name", "João"}, 0, "agent 1002 added"},
        {{"agent", "add", "1001", "--name", "Outra"}, 1, "agent 1001 exists already"},
        {{"agent", "queues", "1002", "cobranca,suporte"}, 0, "may log into: cobranca, suporte"},
        {{"agent", "queues", "9999", "suporte"}, 1, "no agent 9999"},
        {{"agent", "password", "1002"}, 0, "password changed"},
        {{"agent", "password", "9999"}, 1, "no agent 9999"},
        {{"pause", "add", "1", "Almoço"}, 0, "pause reason 1 added"},
        {{"pause", "add", "1", "Café"}, 1, "pause reason 1 exists already"},
        {{"pause", "add", "2", "Almoço"}, 1, "pause reason 1 has the text \"Almoço\" already"},
        {{"pause", "add", "2", "Café"}, 0, "pause reason 2 added"},
        {{"pause", "remove", "2"}, 0, "pause reason 2 removed"},
        {{"pause", "remove", "2"}, 1, "no pause reason 2"},
        {{"agent", "remove", "1001"}, 0, "agent 1001 removed"},
        {{"agent", "remove", "1001"}, 1, "no agent 1001"},
    };
    for (const auto& s : steps) {
        // The label is only the first two words, such as "agent add", which several steps share.
        // The expected text in the failure output tells those steps apart.
        SCOPED_TRACE(s.args[0] + " " + s.args[1]);
        const ProgramOutcome r = Run(s.args);
        EXPECT_EQ(r.exit_code, s.exit_code) << r.err;
        // Success text is looked for in stdout and failure text in stderr, as a substring.
        EXPECT_NE((s.exit_code == 0 ? r.out : r.err).find(s.out), std::string::npos)
            << r.out << r.err;
    }
    // 1001 was removed, and 1002's queues were replaced and printed joined by "|". Reason 2 was
    // added and then removed, so only reason 1 is left.
    EXPECT_EQ(List(), "agent\t1002\tJoão\tcobranca|suporte\npause\t1\tAlmoço\n");
    SqliteDirectory directory({db_, {}});
    // The "agent password 1002" step ran with the default environment, so the stored hash now
    // matches "1234".
    EXPECT_TRUE(directory.CheckPassword("1002", "1234"));
}

// An empty variable is treated as unset, and 129 bytes is one past the limit. Neither refused run
// may leave a row, which the empty List confirms.
TEST_F(AdminCli, ThePasswordComesFromTheEnvironmentOrIsRefused) {
    const ProgramOutcome none =
        Run({"agent", "add", "1001", "--name", "Ana"}, {{"DADUZO_AGENT_PASSWORD", ""}});
    EXPECT_EQ(none.exit_code, 1);
    EXPECT_NE(none.err.find("set DADUZO_AGENT_PASSWORD"), std::string::npos) << none.err;
    const ProgramOutcome bad = Run({"agent", "add", "1001", "--name", "Ana"},
                                   {{"DADUZO_AGENT_PASSWORD", std::string(129, 'x')}});
    EXPECT_EQ(bad.exit_code, 1);
    EXPECT_NE(bad.err.find("1 to 128 bytes"), std::string::npos) << bad.err;
    EXPECT_EQ(List(), "");
    const ProgramOutcome good =
        Run({"agent", "add", "1001", "--name", "Ana"}, {{"DADUZO_AGENT_PASSWORD", "pa ss+word"}});
    EXPECT_EQ(good.exit_code, 0) << good.err;
    std::ifstream file(db_, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), {});
    // The whole file is scanned as raw bytes. The plain password, space and plus included, appears
    // nowhere, yet CheckPassword still accepts it.
    EXPECT_EQ(bytes.find("pa ss+word"), std::string::npos);
    EXPECT_TRUE(SqliteDirectory({db_, {}}).CheckPassword("1001", "pa ss+word"));
}

TEST_F(AdminCli, ImportIsAllOrNothingAndNamesEachBadLine) {
    const std::string bad = folder_.File("bad.csv");
    WriteFile(bad,
              "agent,1001,Ana,1234,suporte\n"
              "agent,10x2,Bia,1234\n"
              "pause,1,Almoço\n"
              "pause,2\n");
    const ProgramOutcome refused = Run({"import", bad});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_NE(refused.err.find(bad + ": line 2: agent code \"10x2\""), std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find(bad + ": line 4: a pause row has 3 fields"), std::string::npos);
    EXPECT_NE(refused.err.find("nothing was imported"), std::string::npos);
    EXPECT_EQ(List(), "");

    // A row that clashes with what the file holds already stops the whole import.
    ASSERT_EQ(Run({"pause", "add", "9", "Café"}).exit_code, 0);
    // Reason 9 was added through the CLI, and row "pause,3,Café" repeats its text. The import
    // fails, and its valid agent row is dropped too.
    const std::string clash = folder_.File("clash.csv");
    WriteFile(clash, "agent,1001,Ana,1234\npause,3,Café\n");
    const ProgramOutcome clashed = Run({"import", clash});
    EXPECT_EQ(clashed.exit_code, 1);
    EXPECT_NE(clashed.err.find("line 2: pause reason 9 has the text \"Café\" already"),
              std::string::npos)
        << clashed.err;
    EXPECT_EQ(List(), "pause\t9\tCafé\n");

    const std::string good = folder_.File("good.csv");
    // Accepted despite a header, CRLF line ends, a quoted name holding a comma and an agent row
    // without queues. Pause 9 already exists as "Café"; the import gives it the new text instead
    // of refusing, as the List below shows.
    WriteFile(good,
              "kind,code,name,password,queues\r\n"
              "agent,1001,\"Souza, Ana\",1234,suporte|vendas\r\n"
              "agent,1002,Bia,abcd\r\n"
              "pause,9,Cafezinho\r\n");
    const ProgramOutcome imported = Run({"import", good});
    EXPECT_EQ(imported.exit_code, 0) << imported.err;
    // The header row is not counted.
    EXPECT_NE(imported.out.find("imported 2 agents and 1 pause reasons"), std::string::npos);
    EXPECT_EQ(List(),
              "agent\t1001\tSouza, Ana\tsuporte|vendas\nagent\t1002\tBia\t\npause\t9\tCafezinho\n");
    // An unreadable file is a failure (exit 1), not a bad command line (exit 2).
    EXPECT_EQ(Run({"import", folder_.File("missing.csv")}).exit_code, 1);
}

TEST_F(AdminCli, ExitCodesForHelpVersionAndBadCommandLines) {
    const ProgramOutcome help = testing::RunProgram(DADUZO_SERVER_PROGRAM, {"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.out.find("agent add CODE --name NAME"), std::string::npos);
    const ProgramOutcome version = testing::RunProgram(DADUZO_SERVER_PROGRAM, {"--version"});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_TRUE(version.out.starts_with("daduzo-server 2.")) << version.out;
    // No arguments, --db without a value, agent add without --name, an unknown option, and a pause
    // id below 1: each is a command-line error.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{},
                                               {"--db"},
                                               {"--db", "x", "agent", "add", "1"},
                                               {"--bogus"},
                                               {"--db", "x", "pause", "add", "-5", "x"}}) {
        const ProgramOutcome r = testing::RunProgram(DADUZO_SERVER_PROGRAM, args);
        EXPECT_EQ(r.exit_code, 2) << r.err;
        // Errors start with the program name and carry a usage hint.
        EXPECT_TRUE(r.err.starts_with("daduzo-server: ")) << r.err;
        EXPECT_NE(r.err.find("usage:"), std::string::npos);
    }
    // Not the program's file: a failure, not a bad command line.
    const std::string other = folder_.File("other.db");
    // 8192 bytes of 'x' have no SQLite header, so opening the file fails.
    WriteFile(other, std::string(8192, 'x'));
    const ProgramOutcome foreign =
        testing::RunProgram(DADUZO_SERVER_PROGRAM, {"--db", other, "list"});
    EXPECT_EQ(foreign.exit_code, 1);
    EXPECT_NE(foreign.err.find("not a database"), std::string::npos) << foreign.err;
}

// The administrator works while the server writes history and reads people.
TEST_F(AdminCli, RunsWhileAServerUsesTheSameFile) {
    // Any logged line fails the test, so an error on the server's own connection while the CLI
    // writes is caught.
    SqliteDirectory directory({db_, [](const std::string& line) { ADD_FAILURE() << line; }});
    std::atomic<bool> done = false;
    std::thread server([&] {
        // Until done is set, the thread keeps the file busy with writes and reads. Each call gets
        // a distinct start time from i.
        for (int i = 0; !done; ++i) {
            directory.AddCall({"2001", "1001", 1'700'000'000 + i, 10, "", "suporte", "1"});
            directory.FindAgent("1001");
            if (i % 100 == 0) directory.RecentCalls("2001", 5);
        }
    });
    for (int i = 0; i < 5; ++i) {
        // Codes 3000 to 3004, each added by a separate process with its own connection.
        const ProgramOutcome r =
            Run({"agent", "add", std::to_string(3000 + i), "--name", "Agente", "--queues", "q"});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        // The running directory sees each new agent as soon as the process has exited, with no
        // restart.
        EXPECT_TRUE(directory.FindAgent(std::to_string(3000 + i)));
    }
    // The thread captures done and directory by reference, so it must be joined before they go out
    // of scope.
    done = true;
    server.join();
}

}  // namespace
}  // namespace daduzo::server
