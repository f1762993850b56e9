// Runs the built daduzo-bridge as a process, as a service manager would.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "ami/nats_link.h"
#include "support/loopback_ami_server.h"
#include "support/nats_server.h"

extern char** environ;

namespace daduzo::testing {
namespace {

// The program with its standard error on a pipe the test reads.
class BridgeProcess {
  public:
    BridgeProcess(std::vector<std::string> args, std::vector<std::string> env) {
        int fds[2];
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        args.insert(args.begin(), DADUZO_BRIDGE_PROGRAM);
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // Only what the test gives, and the sanitizers' settings of a sanitized run.
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string_view var(*e);
            if (var.find("SAN_OPTIONS=") != std::string_view::npos) env.emplace_back(var);
        }
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        EXPECT_EQ(
            posix_spawn(&pid_, DADUZO_BRIDGE_PROGRAM, &actions, nullptr, argv.data(), envp.data()),
            0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out_ = fds[0];
    }
    ~BridgeProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(out_);
    }

    // Reads its output until it holds `text` (true) or it ends or 10 s pass.
    bool Says(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (said_.find(text) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{out_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                return false;
            }
            char buffer[4096];
            const ssize_t n = ::read(out_, buffer, sizeof buffer);
            if (n <= 0) return false;
            said_.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }
    int Stop(int signal) {
        ::kill(pid_, signal);
        return Wait();
    }
    int Wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    const std::string& said() const { return said_; }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string said_;
};

TEST(BridgeProgram, WrongArgumentsAreNamedWithTheUsage) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--ami", "127.0.0.1:99999", "--ami-user", "u", "--nats", "nats://127.0.0.1:1"},
        {"--ami", "127.0.0.1", "--nats", "nats://127.0.0.1:1"},
        {"--bogus", "1"},
        {"--ami"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.empty() ? "(none)" : args.front());
        BridgeProcess bridge(args, {});
        EXPECT_EQ(bridge.Wait(), 2);
        EXPECT_TRUE(bridge.Says("usage: daduzo-bridge")) << bridge.said();
    }
}

TEST(BridgeProgram, AWorkstationEntryItCannotWriteIsRefusedWithTheReason) {
    const struct {
        std::vector<std::string> args;
        int exit_code;
        const char* says;
    } cases[] = {
        {{"--workstation"}, 2, "the workstation's extension is needed"},
        {{"--workstation", "--ramal"}, 2, "missing value after --ramal"},
        {{"--workstation", "--config", "/nonexistent/config.ini"}, 1, "Cannot open file"},
        {{"--workstation", "--ramal", "2001", "--user", "ws\"2001"}, 1, "cannot hold quotes"},
        {{"--workstation", "--ramal", "2001\xE2\x82\xAC"}, 1, "can never appear in an event"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        BridgeProcess tool(c.args, {});
        EXPECT_EQ(tool.Wait(), c.exit_code);
        EXPECT_TRUE(tool.Says(c.says)) << tool.said();
    }
}

TEST(BridgeProgram, RunsUntilToldToStopWithItsSecretsFromTheEnvironment) {
    LoopbackAmiServer ami;
    NatsServer broker(WorkstationPermissions());
    broker.Start();
    BridgeProcess bridge({"--ami", "127.0.0.1:" + std::to_string(ami.port()), "--ami-user",
                          "daduzo", "--nats", broker.url(), "--nats-user", "bridge"},
                         {"DADUZO_AMI_SECRET=s3cret", "DADUZO_NATS_PASSWORD=bridge-secret"});
    EXPECT_TRUE(bridge.Says("AMI: conectado a 127.0.0.1:")) << bridge.said();
    EXPECT_TRUE(
        ami.Received(0).starts_with("Action: Login\r\nUserName: daduzo\r\nSecret: s3cret\r\n\r\n"));
    EXPECT_EQ(bridge.said().find("s3cret"), std::string::npos) << "no secret in the log";
    EXPECT_EQ(bridge.Stop(SIGTERM), 0) << bridge.said();
    EXPECT_TRUE(bridge.Says("parando")) << bridge.said();
}

}  // namespace
}  // namespace daduzo::testing
