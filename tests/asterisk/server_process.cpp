/*
 * Runs daduzo-server as a child process for the tests. Provision runs the admin commands one after
 * another against the database in the folder; Start spawns the server with that same database, the
 * AMI secret put into its environment and all output sent to a log file, then polls the log until
 * the server says it listens. Stop sends SIGTERM and falls back to SIGKILL after 10 s. The port is
 * chosen on the first Start and kept, so a restart listens where the desk already points. pid_ is
 * -1 whenever no child is running, and the destructor stops any child still running.
 */
#include "server_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "support/child_process.h"

// The parent's environment, copied into the child's one entry at a time.
extern char** environ;

namespace daduzo::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The same secret the telephony tests give the daduzo-server AMI user.
constexpr char kSecret[] = "troque-esta-senha-do-servidor";

// A port nothing listens on at `address` now.
std::uint16_t FreePort(const std::string& address) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    // sin_port stays zero, so bind lets the kernel choose a free port, which getsockname then
    // reads back.
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
    bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    socklen_t len = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    // The socket is closed so the child can bind the port itself.
    close(fd);
    return ntohs(sa.sin_port);
}

}  // namespace

ServerProcess::ServerProcess(fs::path folder, std::string address, std::string phone)
    : folder_(std::move(folder)), address_(std::move(address)), phone_(std::move(phone)) {
    // Creates the folder so the database and the log can be opened in it.
    fs::create_directories(folder_);
}

ServerProcess::~ServerProcess() {
    // With no child running, Stop returns -1 and does nothing.
    Stop();
}

bool ServerProcess::Provision(std::string* why) {
    const std::string db = (folder_ / "centre.db").string();
    // Run in this order; the first failure stops the rest.
    const std::vector<std::vector<std::string>> commands = {
        {"--db", db, "agent", "add", "1001", "--name", "Ana Souza", "--queues", "suporte,vendas"},
        {"--db", db, "pause", "add", "1", "Almoço"},
        {"--db", db, "pause", "add", "2", "Café"},
    };
    for (const auto& args : commands) {
        const ProgramOutcome r =
            RunProgram(DADUZO_SERVER_PROGRAM, args, {{"DADUZO_AGENT_PASSWORD", "1234"}});
        if (r.exit_code != 0) {
            *why = r.err + r.out;
            return false;
        }
    }
    return true;
}

bool ServerProcess::Start(std::string* why) {
    // Only the first Start picks a port; later starts reuse it.
    if (port_ == 0) port_ = FreePort(address_);
    const std::string log = (folder_ / "server.log").string();
    const std::string listen = address_ + ":" + std::to_string(port_);
    std::vector<std::string> args = {DADUZO_SERVER_PROGRAM,
                                     "--listen",
                                     listen,
                                     "--ami",
                                     address_,
                                     "--ami-user",
                                     "daduzo-server",
                                     "--db",
                                     (folder_ / "centre.db").string(),
                                     "--allow",
                                     "127.0.0.0/8",
                                     "--phone",
                                     phone_};
    std::vector<char*> argv;
    // The pointers point into args, which must stay alive until posix_spawn returns.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The test's secret comes first, and any inherited DADUZO_AMI_SECRET is left out so the child
    // sees just one.
    std::vector<std::string> env_text = {std::string("DADUZO_AMI_SECRET=") + kSecret};
    for (char** e = environ; *e != nullptr; ++e) {
        if (!std::string_view(*e).starts_with("DADUZO_AMI_SECRET=")) env_text.emplace_back(*e);
    }
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input is /dev/null, and standard output is appended to the log with standard error
    // duplicated onto it, so Log shows both.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // argv[0] is used as a path; no PATH search is made.
    const int failed = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns an error number on failure, and pid_ is then reset because no child
    // exists.
    if (failed != 0) {
        pid_ = -1;
        *why = "cannot start " + args[0];
        return false;
    }
    const std::string said = "listening on " + listen;
    const auto until = std::chrono::steady_clock::now() + 20s;
    // The log is polled every 50 ms for up to 20 s.
    while (std::chrono::steady_clock::now() < until) {
        if (Log().find(said) != std::string::npos) return true;
        // A child that has already exited is reaped here, and waiting stops.
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
        std::this_thread::sleep_for(50ms);
    }
    *why = "daduzo-server did not start:\n" + Log();
    return false;
}

int ServerProcess::Stop() {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    const auto until = std::chrono::steady_clock::now() + 10s;
    // WNOHANG returns 0 while the child runs; after 10 s it is killed and waited for without a
    // limit.
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(20ms);
    }
    pid_ = -1;
    // A child killed by SIGKILL (9) gives 137, and one that died of SIGTERM (15) gives 143.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string ServerProcess::Log() const {
    // A missing log file reads as empty text.
    std::ifstream in(folder_ / "server.log", std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace daduzo::testing
