/*
 * Runs nats-server as a child process on a fixed address and port. The constructor settles the
 * port and writes a configuration file into a temporary directory named after the process id and
 * the port. Start spawns the server and polls until the port accepts a connection; Stop kills it
 * with SIGKILL and reaps it. Because the port and the file outlive Stop, a later Start brings the
 * same broker back, and the destructor stops the server and removes the directory.
 */
#include "bridge/nats_server_process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace daduzo {

// Binding to port 0 lets the kernel choose a free port, which getsockname then reads back. The
// socket is closed before returning, so another program could take that port before the server
// binds it.
std::uint16_t FreePort(const std::string& address) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(fd);
        throw std::runtime_error("no free port");
    }
    ::close(fd);
    return ntohs(a.sin_port);
}

namespace {

// A successful connect means the server is listening. The probe connection is closed at once.
bool Accepts(const std::string& address, std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    a.sin_port = htons(port);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

NatsServerProcess::NatsServerProcess(std::string config, std::string address, std::uint16_t port)
    : config_(std::move(config)),
      address_(std::move(address)),
      port_(port != 0 ? port : FreePort(address_)) {
    // Both the process id and the port are in the name, so two instances or two test processes
    // each get their own directory.
    dir_ = std::filesystem::temp_directory_path() /
           ("daduzo_nats_" + std::to_string(::getpid()) + "_" + std::to_string(port_));
    std::filesystem::create_directories(dir_);
    // The listen line comes first, and `config` is appended after it.
    std::ofstream(dir_ / "nats.conf") << "listen: " << address_ << ":" << port_ << "\n"
                                      << config_ << "\n";
}

NatsServerProcess::~NatsServerProcess() {
    Stop();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

void NatsServerProcess::Start() {
    if (running()) return;
    const std::string conf = (dir_ / "nats.conf").string();
    const std::string log = (dir_ / "nats.log").string();
    // Debian installs it in /usr/sbin, which a user's PATH often lacks.
    const char* program =
        ::access("/usr/sbin/nats-server", X_OK) == 0 ? "/usr/sbin/nats-server" : "nats-server";
    const char* argv[] = {program, "-c", conf.c_str(), "-l", log.c_str(), nullptr};
    if (posix_spawnp(&pid_, program, nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
        pid_ = -1;
        throw std::runtime_error(
            "cannot start nats-server (is the nats-server package installed?)");
    }
    // The port is polled every 20 ms for up to 10 s. A child that exits meanwhile is reaped
    // through WNOHANG, and its pid is cleared before the error names the log.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Accepts(address_, port_)) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("nats-server ended at start; see " + log);
        }
        if (std::chrono::steady_clock::now() > deadline) {
            Stop();
            throw std::runtime_error("nats-server does not listen; see " + log);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void NatsServerProcess::Stop() {
    if (!running()) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

}  // namespace daduzo
