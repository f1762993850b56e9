/*
 * Runs helper programs for tests through posix_spawnp in a session of their own, either to
 * completion or in the background. RunProgram connects three close-on-exec pipes to the child's
 * stdin, stdout and stderr and writes the whole input. Drain then polls both output pipes until
 * they close or the deadline passes, after which the child is killed if needed and reaped.
 * StartedProgram sends stdout and stderr to one temporary file instead, checks the child with a
 * non-blocking Running, and on destruction kills and reaps it and removes the file. Environment
 * and Pointers build the argv and envp arrays that Spawn hands over.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>

extern char** environ;

namespace daduzo::testing {

namespace {

// Copies every inherited entry whose name is not a key of changes, then adds the non-empty
// changes, so {"HOME": ""} drops HOME and {"LANG": "C"} replaces any inherited LANG. An entry
// without '=' is compared whole.
std::vector<std::string> Environment(const std::map<std::string, std::string>& changes) {
    std::vector<std::string> out;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (!changes.contains(entry.substr(0, entry.find('=')))) out.push_back(entry);
    }
    for (const auto& [name, value] : changes) {
        if (!value.empty()) out.push_back(name + "=" + value);
    }
    return out;
}

// The pointers point into texts, so texts must outlive the result and stay unchanged. The trailing
// null ends the array, as exec expects.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (auto& t : texts) out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

// Reads stdout and stderr until both close; false at the deadline.
bool Drain(int out_fd, int err_fd, ProgramOutcome& outcome,
           std::chrono::steady_clock::time_point deadline) {
    // A finished pipe's fd is set to -1, which poll skips. POLLHUP and POLLERR are handled like
    // input, so the end of a stream shows up as a read of 0 or less.
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&outcome.out, &outcome.err};
    int open_fds = 2;
    while (open_fds > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The time left is recomputed each round, so the deadline bounds the whole drain rather
        // than each wait. A poll timeout or failure ends it with false.
        if (left.count() <= 0 || poll(fds, 2, static_cast<int>(left.count())) <= 0) return false;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(n));
            } else {
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    return true;
}

// Starts `program` (found on PATH when it names no folder) in a session of its
// own, with `actions` done first (and destroyed); 0 or the error number.
int Spawn(pid_t& pid, const std::string& program, const std::vector<std::string>& args,
          const std::map<std::string, std::string>& env, posix_spawn_file_actions_t& actions) {
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The new session detaches the child from the test's controlling terminal. argv[0] is the
    // program string as given.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    std::vector<std::string> argv_text = {program};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<std::string> env_text = Environment(env);
    auto argv = Pointers(argv_text);
    auto envp = Pointers(env_text);
    const int spawned =
        posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    // Both objects are destroyed whatever posix_spawnp returned, so callers must not destroy
    // actions again.
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return spawned;
}

}  // namespace

ProgramOutcome RunProgram(const std::string& program, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env, const std::string& input,
                          std::chrono::seconds deadline) {
    ProgramOutcome outcome;
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) return outcome;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    pid_t pid = 0;
    const int spawned = Spawn(pid, program, args, env, actions);
    // The parent closes the child's ends so that, once the child exits, the output pipes report
    // end of file to Drain.
    for (int fd : {in[0], out[1], err[1]}) ::close(fd);
    if (spawned == 0) {
        // Small inputs fit the pipe, so writing all before reading cannot block.
        signal(SIGPIPE, SIG_IGN);
        (void)!::write(in[1], input.data(), input.size());
        ::close(in[1]);
        // Marked closed so that the cleanup loop below does not close it a second time.
        in[1] = -1;
        outcome.finished =
            Drain(out[0], err[0], outcome, std::chrono::steady_clock::now() + deadline);
        if (!outcome.finished) kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        // A death by signal maps to 128 plus the signal number: a SIGKILL at the deadline gives
        // 137.
        outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    } else {
        // On spawn failure exit_code stays -1 and finished stays false. strerror turns the
        // returned error number into text.
        outcome.err = std::string("cannot start ") + program + ": " + std::strerror(spawned);
    }
    for (int fd : {in[1], out[0], err[0]}) {
        if (fd >= 0) ::close(fd);
    }
    return outcome;
}

StartedProgram::StartedProgram(const std::string& program, const std::vector<std::string>& args,
                               const std::map<std::string, std::string>& env,
                               const std::filesystem::path& cwd) {
    // A process-wide atomic counter combined with the pid keeps output file names distinct across
    // objects, threads and test processes running at the same time.
    static std::atomic<int> count = 0;
    output_ = std::filesystem::temp_directory_path() /
              ("daduzo_started_" + std::to_string(getpid()) + "_" + std::to_string(++count));
    const int out = ::open(output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // Without the file nothing is spawned. started_ stays false, so Running returns false and the
    // destructor only removes the path.
    if (out < 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Stdin reads /dev/null, so a child that reads input sees end of file at once. Stdout and
    // stderr share one descriptor and so write to one file.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_adddup2(&actions, out, 2);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    started_ = Spawn(pid_, program, args, env, actions) == 0;
    ::close(out);
}

StartedProgram::~StartedProgram() {
    // Running reaps the child if it has already ended, so the kill only reaches a live process.
    if (Running()) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    // The error_code overload keeps a missing file from throwing out of the destructor.
    std::filesystem::remove(output_, ec);
}

bool StartedProgram::Running() {
    if (!started_ || ended_) return false;
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child still runs. Only its own pid means it ended
    // and has been reaped.
    if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
    ended_ = true;
    // A child ended by a signal keeps -1.
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
}

void StartedProgram::Terminate() {
    if (!Running()) return;
    kill(pid_, SIGTERM);
    // The status is discarded, so ExitCode stays -1 even if the child handled SIGTERM and exited
    // normally.
    waitpid(pid_, nullptr, 0);
    ended_ = true;
}

std::string StartedProgram::Output() const {
    std::ifstream in(output_, std::ios::binary);
    // Reads the whole file as it is now, so output the child has not flushed yet is missing. A
    // missing file gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace daduzo::testing
