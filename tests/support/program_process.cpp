/*
 * Runs a program through posix_spawn with its stdout and stderr on one shared pipe, and keeps
 * everything it wrote in said_, with a timestamp for each read in arrivals_. Read is the only step
 * that pulls output while the program runs. Says, Count and Wait call it to wait for text, to
 * drain what is pending, or to keep the pipe from filling. pid_ is -1 whenever there is no child
 * left to signal or reap, which turns Stop, Wait and Kill into no-ops once the program is gone.
 */
#include "support/program_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string_view>
#include <thread>

extern char** environ;

namespace daduzo::testing {

ProgramProcess::ProgramProcess(const std::string& program, std::vector<std::string> args,
                               std::vector<std::string> env) {
    int fds[2];
    // Both ends are close-on-exec. dup2 onto 1 and 2 clears that flag on the copies, so the child
    // keeps only its stdout and stderr and not the pipe's ends.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    // argv[0] is the program path. argv and envp point into the strings in args and env, so those
    // vectors must not change until posix_spawn returns.
    args.insert(args.begin(), program);
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Only sanitizer settings pass through from the test's environment: any variable containing
    // "SAN_OPTIONS=", such as ASAN_OPTIONS, is added to env.
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view var(*e);
        if (var.find("SAN_OPTIONS=") != std::string_view::npos) env.emplace_back(var);
    }
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const int spawned =
        posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    out_ = fds[0];
    if (spawned != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot run " + program);
    }
}

ProgramProcess::~ProgramProcess() {
    Kill();
    ::close(out_);
}

void ProgramProcess::Read(int timeout_ms) {
    pollfd p{out_, POLLIN, 0};
    // A timeout or a poll error returns with nothing read.
    if (::poll(&p, 1, timeout_ms) <= 0) return;
    char buffer[4096];
    const ssize_t n = ::read(out_, buffer, sizeof buffer);
    if (n <= 0) {
        // The program ended: nothing more will come.
        std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms > 10 ? 10 : 1));
        return;
    }
    said_.append(buffer, static_cast<std::size_t>(n));
    // Records the new total length with its arrival time, so SaidAt can find the read that
    // completed a given text.
    arrivals_.emplace_back(said_.size(), std::chrono::steady_clock::now());
}

bool ProgramProcess::Says(const std::string& text, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (said_.find(text) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() < 0) return false;
        Read(static_cast<int>(left.count()));
    }
    return true;
}

int ProgramProcess::Count(const std::string& text) {
    // Reads until a pass adds nothing. The all-ones starting value makes the first comparison
    // fail, so at least one read always happens.
    for (std::size_t before = ~std::size_t(0); before != said_.size();) {
        before = said_.size();
        Read(0);
    }
    int n = 0;
    // Counts overlapping matches, because the search resumes at at + 1. For example, "aa" is found
    // twice in "aaa".
    for (auto at = said_.find(text); at != std::string::npos; at = said_.find(text, at + 1)) ++n;
    return n;
}

std::chrono::steady_clock::time_point ProgramProcess::SaidAt(const std::string& text) const {
    // The first arrival whose length reaches the end of the first match is the read that completed
    // it. For example, arrivals at 10 and 30 bytes and a text ending at byte 25 give the second
    // arrival's time.
    const std::size_t end = said_.find(text) + text.size();
    for (const auto& [length, at] : arrivals_) {
        if (length >= end) return at;
    }
    return std::chrono::steady_clock::time_point::max();
}

int ProgramProcess::Wait(std::chrono::milliseconds limit) {
    if (pid_ <= 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    // waitpid with WNOHANG returns 0 while the child is still running.
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) return -1;
        Read(10);  // keeps the pipe from filling
    }
    pid_ = -1;
    // After the child is reaped, drains what is left on the pipe without waiting.
    while (true) {  // what it wrote last
        pollfd p{out_, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) break;
        char buffer[4096];
        const ssize_t n = ::read(out_, buffer, sizeof buffer);
        if (n <= 0) break;
        said_.append(buffer, static_cast<std::size_t>(n));
        arrivals_.emplace_back(said_.size(), std::chrono::steady_clock::now());
    }
    // For example, a child ended by SIGTERM (15) gives 143.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int ProgramProcess::Stop(int signal, std::chrono::milliseconds limit) {
    if (pid_ <= 0) return -1;
    ::kill(pid_, signal);
    return Wait(limit);
}

void ProgramProcess::Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

}  // namespace daduzo::testing
