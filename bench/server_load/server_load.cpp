// daduzo-server under the load of a call centre: N desks polling it as the
// desk does (polling_desks.h) while Asterisk (fake_asterisk.h) offers calls to
// its agents. The real server program runs as a child process on a database
// of N agents; its CPU and memory come from /proc over the measured window.
//
//   server_load --server build/src/server/daduzo-server [--desks 1000]
//               [--calls 1] [--wait 0.2] [--seconds 60] [--warmup 10]
//               [--clients 32]
//
// Prints one table row per script (requests, p50, p99, max) and the server's
// CPU (% of one core), RSS and peak RSS.
#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fake_asterisk.h"
#include "polling_desks.h"
#include "server/password_hash.h"
#include "server/provisioning.h"
#include "server/schema.h"

// posix_spawn passes this process's environment to the child, including the secret set just before
// spawning.
extern char** environ;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct Args {
    std::string server;
    int desks = 1000;
    double calls = 1.0;
    int seconds = 60;
    int warmup = 10;
    int clients = 32;
    double wait = 0.2;  // seconds a caller waits before an agent answers
};

Args Parse(int argc, char** argv) {
    Args a;
    // Arguments are read as key/value pairs; an unknown key is skipped with its value, a trailing
    // key with no value is ignored, and a non-numeric value makes stoi or stod throw.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i], v = argv[i + 1];
        if (k == "--server") a.server = v;
        if (k == "--desks") a.desks = std::stoi(v);
        if (k == "--calls") a.calls = std::stod(v);
        if (k == "--seconds") a.seconds = std::stoi(v);
        if (k == "--warmup") a.warmup = std::stoi(v);
        if (k == "--clients") a.clients = std::stoi(v);
        if (k == "--wait") a.wait = std::stod(v);
    }
    // `--server` is the only required argument; without it the program prints usage and exits with
    // status 2.
    if (a.server.empty()) {
        std::cerr << "usage: server_load --server PATH [--desks N] [--calls PER_S] "
                     "[--wait S] [--seconds S] [--warmup S] [--clients K]\n";
        std::exit(2);
    }
    return a;
}

// Agents 1000.. with both queues, as the import would leave them.
void Provision(const std::string& db_path, int desks) {
    daduzo::server::sql::Database db = daduzo::server::OpenDirectoryDatabase(db_path);
    daduzo::server::Provisioning admin(db);
    // Hashed once and shared by every agent.
    const std::string hash = daduzo::server::HashPassword("1234");
    daduzo::server::ImportPlan plan;
    for (int i = 0; i < desks; ++i) {
        plan.agents.push_back(
            {i, {std::to_string(1000 + i), "Agente", {"suporte", "vendas"}}, hash});
    }
    plan.pauses.push_back({1, {1, "Almoço"}});
    admin.Apply(plan);
}

pid_t Spawn(const Args& a, const std::string& db, std::uint16_t ami_port, std::uint16_t port,
            const std::string& log) {
    // The server reaches the fake Asterisk on loopback as user "bench"; the matching secret goes
    // through the environment variable set below, not the command line.
    std::vector<std::string> args = {a.server,
                                     "--listen",
                                     "127.0.0.1:" + std::to_string(port),
                                     "--ami",
                                     "127.0.0.1:" + std::to_string(ami_port),
                                     "--ami-user",
                                     "bench",
                                     "--db",
                                     db,
                                     "--phone",
                                     "Local/{ramal}@telefones"};
    std::vector<char*> argv;
    for (auto& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    setenv("DADUZO_AMI_SECRET", "bench", 1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout is opened on the log file, truncated, and stderr is then duplicated onto
    // it, so both streams end up in server.log.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// User + system CPU of `pid` in clock ticks.
long long CpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // The command name in field 2 is in parentheses and may contain spaces or ')', so parsing
    // starts after the last ')'; the +2 skips ") " and lands on field 3.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string f;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        // Fields 14 and 15 of /proc/PID/stat are user and system time.
        if (i == 14) utime = std::stoll(f);
        if (i == 15) stime = std::stoll(f);
    }
    return utime + stime;
}

long Kib(pid_t pid, const std::string& key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        // For a line "VmRSS:   12345 kB", stol skips the spaces after the key and stops at " kB",
        // giving 12345; a missing key gives 0.
        if (line.starts_with(key)) return std::stol(line.substr(key.size() + 1));
    }
    return 0;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    // Nearest rank with rounding: for 200 values and p = 0.99 the index is 0.99 × 199 + 0.5 =
    // 197.51, truncated to 197. The vector is taken by value, so the sort leaves the caller's copy
    // alone.
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1) + 0.5))];
}

// Free on loopback now.
std::uint16_t FreePort() {
    asio::io_context io;
    // Port 0 lets the system choose; the acceptor closes on return and only the number is kept.
    asio::ip::tcp::acceptor a(io, {asio::ip::make_address("127.0.0.1"), 0});
    return a.local_endpoint().port();
}

}  // namespace

int main(int argc, char** argv) {
    const Args a = Parse(argc, argv);
    const fs::path dir = fs::temp_directory_path() / ("server_load-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string db = (dir / "centre.db").string();
    Provision(db, a.desks);

    const std::uint16_t port = FreePort();
    // Stays null until the desks exist; the callback runs on the fake Asterisk thread and drops
    // updates while it is null.
    PollingDesks* desks_ptr = nullptr;
    // Positional Options: agents, calls per second, 30 s per call, and the wait converted from
    // seconds to milliseconds (0.2 becomes 200).
    FakeAsterisk asterisk({a.desks, a.calls, 30,
                           std::chrono::milliseconds(static_cast<long>(a.wait * 1000)),
                           [&](const std::string& h) {
                               if (desks_ptr) desks_ptr->Update(h);
                           }});
    const pid_t server = Spawn(a, db, asterisk.port(), port, (dir / "server.log").string());
    // Ready once the state is read: the first agent shows logged in.
    bool ready = false;
    // Up to 300 tries 100 ms apart, about 30 s; extension 2000 is the first agent's.
    for (int i = 0; i < 300 && !ready; ++i) {
        std::this_thread::sleep_for(100ms);
        httplib::Client http("127.0.0.1", port);
        const auto r = http.Get("/phpagi20/zerovEvivEderu/cxGetAtendInfo.php?ramal=2000");
        ready = r && r->body.find("login!Logado") != std::string::npos;
    }
    if (!ready) {
        std::cerr << "the server did not come up; its log is in " << dir << "\n";
        kill(server, SIGTERM);
        return 1;
    }
    // Desks start only once the server is ready, so no poll hits a server still loading its state.
    PollingDesks desks("127.0.0.1", port, a.desks, a.clients);
    desks_ptr = &desks;
    asterisk.StartCalls();
    std::this_thread::sleep_for(std::chrono::seconds(a.warmup));
    // Drops the warm-up times; the measured window starts here.
    desks.Reset();
    const long long cpu0 = CpuTicks(server);
    const std::uint64_t events0 = asterisk.events();
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(a.seconds));
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Ticks divided by ticks per second give CPU seconds, and dividing by wall time and
    // multiplying by 100 gives a percentage: 600 ticks at 100 Hz over 60 s is 100 %.
    const double cpu = 100.0 * (CpuTicks(server) - cpu0) / sysconf(_SC_CLK_TCK) / wall;
    const auto events = asterisk.events() - events0;
    // Read at the end of the window; VmHWM is peak RSS. Both are in KiB and are printed divided by
    // 1024.
    const long rss = Kib(server, "VmRSS:"), peak = Kib(server, "VmHWM:");
    const auto times = desks.Times();
    // `desks` is destroyed before `asterisk`, so forwarding is cut here.
    desks_ptr = nullptr;

    std::printf(
        "| script | requests | per s | p50 ms | p99 ms | max ms |\n|---|---|---|---|---|---|\n");
    // Pools every script's times for the "all" row.
    std::vector<double> all;
    for (const auto& [script, v] : times) {
        all.insert(all.end(), v.begin(), v.end());
        std::printf("| %s | %zu | %.0f | %.2f | %.2f | %.2f |\n", script.c_str(), v.size(),
                    v.size() / wall, Percentile(v, 0.5), Percentile(v, 0.99),
                    v.empty() ? 0 : *std::max_element(v.begin(), v.end()));
    }
    std::printf("| all | %zu | %.0f | %.2f | %.2f | %.2f |\n", all.size(), all.size() / wall,
                Percentile(all, 0.5), Percentile(all, 0.99),
                all.empty() ? 0 : *std::max_element(all.begin(), all.end()));
    std::printf(
        "\n%d desks, %.1f calls/s, %.0f s: server CPU %.1f %% of a core, RSS %ld MiB "
        "(peak %ld MiB), %.0f AMI events/s, %llu failed requests\n",
        a.desks, a.calls, wall, cpu, rss / 1024, peak / 1024, events / wall,
        static_cast<unsigned long long>(desks.Failures()));
    const auto stop = std::chrono::steady_clock::now();
    kill(server, SIGTERM);
    int status = 0;
    waitpid(server, &status, 0);
    // Reports the exit code if the server exited normally, otherwise 128 plus the signal number.
    std::printf(
        "SIGTERM to exit: %.0f ms, exit status %d\n",
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - stop).count(),
        WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    // Only reached on success; the early return above leaves the directory so its log can be read.
    fs::remove_all(dir);
    return 0;
}
