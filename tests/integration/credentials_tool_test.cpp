// Runs the built daduzo-credentials as a process, as an administrator would.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "core/cipher.h"
#include "core/text.h"
#include "data/cipher_vectors.h"

extern char** environ;

namespace daduzo {
namespace {

struct Outcome {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Reads the child's stdout and stderr until both close or the deadline passes.
bool Drain(int out_fd, int err_fd, Outcome& outcome) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&outcome.out, &outcome.err};
    int open_fds = 2;
    while (open_fds > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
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

// Runs the tool with `args`, feeding `input` on stdin; kills it (and fails the
// test) if it has not finished within ten seconds.
Outcome RunTool(const std::vector<std::string>& args, const std::string& input = "") {
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) {
        ADD_FAILURE() << "pipe";
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<std::string> argv_text = {DADUZO_CREDENTIALS_TOOL};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    for (int fd : {in[0], out[1], err[1]}) ::close(fd);
    Outcome outcome;
    if (spawned == 0) {
        // Small inputs fit the pipe, so writing all before reading cannot block.
        signal(SIGPIPE, SIG_IGN);
        if (::write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
            ADD_FAILURE() << "short write to the tool's stdin";
        }
        ::close(in[1]);
        in[1] = -1;
        if (!Drain(out[0], err[0], outcome)) {
            ADD_FAILURE() << "the tool did not finish";
            kill(pid, SIGKILL);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    } else {
        ADD_FAILURE() << "cannot start " << argv[0];
    }
    for (int fd : {in[1], out[0], err[0]}) {
        if (fd >= 0) ::close(fd);
    }
    return outcome;
}

std::string Deciphered(const std::string& stored_line) {
    EXPECT_TRUE(stored_line.ends_with('\n'));
    return DecifraTexto(stored_line.substr(0, stored_line.size() - 1), DefaultKey());
}

TEST(CredentialsTool, RoundTripsWindows1252Texts) {
    std::mt19937 rng(1252);
    for (std::size_t n = 0; n <= 40; ++n) {
        std::string bytes(n, '\0');
        for (char& c : bytes) c = static_cast<char>(rng() & 0xFF);
        const std::string utf8 = text::Cp1252ToUtf8(bytes);
        SCOPED_TRACE(testing::PrintToString(utf8));
        // CR LF ends the input whatever the text's own last byte is.
        const Outcome enc = RunTool({"encipher"}, utf8 + "\r\n");
        ASSERT_EQ(enc.exit_code, 0) << enc.err;
        EXPECT_EQ(Deciphered(enc.out), bytes);
        const Outcome dec = RunTool({"decipher", enc.out.substr(0, enc.out.size() - 1)});
        ASSERT_EQ(dec.exit_code, 0) << dec.err;
        EXPECT_EQ(dec.out, utf8 + "\n");
        if (bytes.find('\0') == std::string::npos) {
            EXPECT_EQ(RunTool({"encipher", utf8}).out, enc.out);
        }
    }
}

TEST(CredentialsTool, OneLineEndOfTheInputIsNotPartOfTheText) {
    struct Case {
        const char* input;
        const char* text;
    } cases[] = {
        {"admin", "admin"},
        {"admin\n", "admin"},
        {"admin\r\n", "admin"},
        {"admin\n\n", "admin\n"},
        {"admin\r", "admin\r"},
        {"", ""},
        {"\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.input)));
        const Outcome o = RunTool({"encipher"}, c.input);
        ASSERT_EQ(o.exit_code, 0) << o.err;
        EXPECT_EQ(Deciphered(o.out), c.text);
        EXPECT_EQ(o.err, "");
    }
}

TEST(CredentialsTool, DeciphersValuesOfTheReferenceImplementation) {
    for (const auto& v : cipher_vectors::kStored) {
        if (!v.default_key) continue;
        SCOPED_TRACE(v.stored);
        const Outcome o = RunTool({"decipher", std::string(v.stored)});
        EXPECT_EQ(o.exit_code, 0) << o.err;
        EXPECT_EQ(o.out, text::Cp1252ToUtf8(v.plain) + "\n");
    }
    EXPECT_EQ(RunTool({"decipher"}, "YgSi7C2DRMY=\n").out, "admin\n");
}

TEST(CredentialsTool, BadInputIsOneLineOnStderrAndExitCode1) {
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::string message;
    } cases[] = {
        {{"encipher"}, "\u4E2D\n", "Windows-1252 cannot hold"},
        {{"encipher", "caf\u00E9 \u2603"}, "", "Windows-1252 cannot hold"},
        {{"encipher"}, "\xFF\n", "not UTF-8"},
        {{"decipher", ""}, "", "Invalid file format"},
        {{"decipher", "QUJD"}, "", "Invalid file format"},
        {{"decipher", "abc"}, "", "Invalid Base64 length"},
        {{"decipher", "YgSi 7C2DRMY="}, "", "Invalid Base64 Character"},
        {{"decipher"}, "YgSi7C2DRMY=\n\n", "Invalid Base64 Character"},
        {{"decipher", "\u00E9gSi7C2DRMY="}, "", "Invalid Base64 Character"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const Outcome o = RunTool(c.args, c.input);
        EXPECT_EQ(o.exit_code, 1);
        EXPECT_EQ(o.out, "");
        EXPECT_TRUE(o.err.starts_with("daduzo-credentials: ")) << o.err;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
        EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
    }
}

TEST(CredentialsTool, AWrongCommandLineIsOneLineOnStderrAndExitCode2) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{}, "no command given"},
        {{"frobnicate"}, "unknown command \"frobnicate\""},
        {{"--bogus"}, "unknown option --bogus"},
        {{"encipher", "a", "b"}, "encipher takes one text; quote it if it has spaces"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const Outcome o = RunTool(c.args);
        EXPECT_EQ(o.exit_code, 2);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, "daduzo-credentials: " + c.message + " (try --help)\n");
    }
    // After the command a text may begin with a dash.
    const Outcome dash = RunTool({"encipher", "-x"});
    EXPECT_EQ(dash.exit_code, 0) << dash.err;
    EXPECT_EQ(Deciphered(dash.out), "-x");
}

TEST(CredentialsTool, Help) {
    for (const char* flag : {"--help", "-h"}) {
        const Outcome o = RunTool({flag});
        EXPECT_EQ(o.exit_code, 0);
        EXPECT_TRUE(o.out.starts_with("Usage: daduzo-credentials encipher")) << o.out;
        EXPECT_NE(o.out.find("obfuscated, not encrypted"), std::string::npos);
        EXPECT_EQ(o.err, "");
    }
}

}  // namespace
}  // namespace daduzo
