/*
 * Runs a private Asterisk for tests as a child process. The configuration is built from template
 * files with placeholders filled in, and everything lives in a temporary folder. Start writes that
 * configuration and spawns the server in the foreground, so the spawned pid is the server itself.
 * It then polls the console until boot completes or the child exits. Cli shells out to the
 * asterisk binary's remote-console mode against the same asterisk.conf. Stop asks for a shutdown
 * and reaps the child. The destructor stops the server before deleting the folder.
 */
#include "asterisk_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "manager_guide.h"

extern char** environ;

namespace daduzo::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// True when something already listens on address:5038.
bool Listening(const std::string& address) {
    // A successful connect means a listener exists; a refused connection means the address is free
    // for this run.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(5038);
    inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
    const bool taken = connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    close(fd);
    return taken;
}

}  // namespace

fs::path AsteriskPrefix() {
    // An unset or empty variable falls back to the built-in default prefix.
    if (const char* prefix = std::getenv("DADUZO_ASTERISK_PREFIX"); prefix && *prefix) {
        return prefix;
    }
    return DADUZO_ASTERISK_DEFAULT_PREFIX;
}

std::string FreeLoopbackAddress() {
    // Start somewhere that depends on the process, so that parallel tests
    // rarely try the same address first.
    const int start = static_cast<int>(getpid() % 200);
    for (int i = 0; i < 253; ++i) {
        const std::string address = "127.0.0." + std::to_string(2 + (start + i) % 253);
        if (!Listening(address)) return address;
    }
    // This is reached only when all 253 candidates already have a listener.
    return "127.0.0.254";
}

std::string ManagerIncludes() {
    return "#include \"" DADUZO_DEPLOY_ASTERISK
           "/manager.conf\"\n#include \"manager-teste.conf\"\n";
}

AsteriskServer::AsteriskServer(std::string address, std::string workstations, ManagerSetup manager)
    : address_(std::move(address)),
      workstations_(std::move(workstations)),
      manager_(manager),
      prefix_(AsteriskPrefix()) {
    char pattern[] = "/tmp/daduzo-asterisk-XXXXXX";  // short: the console socket lives here
    // mkdtemp replaces the XXXXXX in the buffer and returns it, creating the folder.
    dir_ = mkdtemp(pattern);
}

AsteriskServer::~AsteriskServer() {
    // The server must be stopped before its folder, which holds its socket and logs, is deleted.
    Stop();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
}

void AsteriskServer::WriteConfiguration() const {
    for (const char* sub : {"etc", "lib", "spool", "run", "log", "moh"}) {
        fs::create_directories(dir_ / sub);
    }
    for (const auto& entry : fs::directory_iterator(DADUZO_ASTERISK_TEST_CONF)) {
        std::string text = ReadFile(entry.path());
        // Each template can use these placeholders; they are filled in before the file is copied
        // into etc under the same name.
        ReplaceAll(text, "@DIR@", dir_.string());
        ReplaceAll(text, "@PREFIX@", prefix_.string());
        ReplaceAll(text, "@DEPLOY@", DADUZO_DEPLOY_ASTERISK);
        ReplaceAll(text, "@ADDRESS@", address_);
        ReplaceAll(text, "@WORKSTATIONS@", workstations_);
        // Only manager.conf, and only in the guide's mode, gets the guide's edit; in stock mode it
        // is copied as is.
        if (entry.path().filename() == "manager.conf" &&
            manager_ == ManagerSetup::kAsTheGuideSays) {
            text = EditManagerConf(
                text, ReadFile(fs::path(DADUZO_DEPLOY_ASTERISK) / "manager-general.conf"), address_,
                ManagerIncludes());
        }
        std::ofstream(dir_ / "etc" / entry.path().filename(), std::ios::binary) << text;
    }
    // Music on hold: half a second of silence in signed linear, 8 kHz.
    std::ofstream(dir_ / "moh" / "silencio.sln", std::ios::binary) << std::string(8000, '\0');
}

bool AsteriskServer::Start(std::string* why) {
    const fs::path binary = prefix_ / "sbin" / "asterisk";
    if (!fs::exists(binary)) {
        *why = "no Asterisk at " + binary.string() + ": scripts/test-asterisk.sh builds it";
        return false;
    }
    WriteConfiguration();
    const std::string conf = (dir_ / "etc" / "asterisk.conf").string();
    const std::string console = (dir_ / "console.log").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Asterisk gets no input, and its stdout and stderr both go to console.log, truncated on each
    // start, so a failed boot can report its output.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, console.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // -f keeps Asterisk in the foreground, so pid_ is the server itself, which waitpid and kill
    // rely on. -n and -q keep the console output plain and short.
    std::vector<std::string> args = {binary.string(), "-C", conf, "-f", "-n", "-q"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int failed = posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        pid_ = -1;
        *why = "cannot start " + binary.string();
        return false;
    }
    if (!WaitFullyBooted()) {
        *why = "Asterisk did not boot:\n" + ReadFile(console) + Messages();
        return false;
    }
    return true;
}

bool AsteriskServer::WaitFullyBooted(int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
        // A child that has already exited will never boot, so this stops waiting early instead of
        // polling out the timeout.
        if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        // Until the console socket exists, the command prints only an error. The check repeats
        // every 100 ms until the output contains "fully booted".
        if (Cli("core waitfullybooted").find("fully booted") != std::string::npos) return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

std::string AsteriskServer::Cli(const std::string& command) const {
    // The command is wrapped in single quotes for the shell. Stderr is merged in, so connection
    // errors appear in the returned text.
    const std::string line = (prefix_ / "sbin" / "asterisk").string() + " -C " +
                             (dir_ / "etc" / "asterisk.conf").string() + " -rx '" + command +
                             "' 2>&1";
    std::string out;
    if (FILE* pipe = popen(line.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

void AsteriskServer::Stop() {
    if (pid_ <= 0) return;
    // The command only asks for a shutdown; exit is detected by polling waitpid every 50 ms, for
    // up to 10 s.
    Cli("core stop now");
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (waitpid(pid_, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            // After 10 s the child is killed and reaped with a blocking wait, so no zombie is left
            // behind.
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(50ms);
    }
    // Resetting the pid makes a second Stop, such as the destructor's after an explicit one, do
    // nothing.
    pid_ = -1;
}

std::string AsteriskServer::Messages() const {
    // The log is read fresh on each call, so it includes everything written so far.
    return ReadFile(dir_ / "log" / "messages.log");
}

}  // namespace daduzo::testing
