// Runs the built daduzo-credentials as a process, as an administrator would.

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "core/cipher.h"
#include "core/text.h"
#include "data/cipher_vectors.h"
#include "support/child_process.h"

namespace daduzo {
namespace {

using Outcome = testing::ProgramOutcome;

// Runs the tool with `args`, feeding `input` on stdin; kills it (and fails the
// test) if it has not finished within ten seconds.
Outcome RunTool(const std::vector<std::string>& args, const std::string& input = "") {
    // RunProgram returns the outcome even when the time limit killed the tool. EXPECT_TRUE, rather
    // than ASSERT, lets the caller's own checks still run against whatever the tool printed.
    const Outcome outcome =
        testing::RunProgram(DADUZO_CREDENTIALS_TOOL, args, {}, input, std::chrono::seconds(10));
    EXPECT_TRUE(outcome.finished) << "the tool did not finish";
    return outcome;
}

// Drops the one newline the tool prints after a stored line and deciphers the rest with the
// default key. Tests can then compare plain Windows-1252 bytes instead of stored text. A line
// without that newline fails the check, but its last character is still cut.
std::string Deciphered(const std::string& stored_line) {
    EXPECT_TRUE(stored_line.ends_with('\n'));
    return DecifraTexto(stored_line.substr(0, stored_line.size() - 1), DefaultKey());
}

TEST(CredentialsTool, RoundTripsWindows1252Texts) {
    // The fixed seed makes every run feed the same byte strings, one for each length from 0 to 40.
    // Each byte may be any of the 256 values, NUL included.
    std::mt19937 rng(1252);
    for (std::size_t n = 0; n <= 40; ++n) {
        std::string bytes(n, '\0');
        for (char& c : bytes) c = static_cast<char>(rng() & 0xFF);
        // The tool reads and prints UTF-8, but the stored form deciphers to the Windows-1252
        // bytes. That is why the library check compares with `bytes` while the tool's output is
        // compared with `utf8`.
        const std::string utf8 = text::Cp1252ToUtf8(bytes);
        SCOPED_TRACE(::testing::PrintToString(utf8));
        // CR LF ends the input whatever the text's own last byte is.
        const Outcome enc = RunTool({"encipher"}, utf8 + "\r\n");
        ASSERT_EQ(enc.exit_code, 0) << enc.err;
        EXPECT_EQ(Deciphered(enc.out), bytes);
        // The stored line, without its newline, goes back in as a command-line argument. The tool
        // must print the same UTF-8 text followed by one newline.
        const Outcome dec = RunTool({"decipher", enc.out.substr(0, enc.out.size() - 1)});
        ASSERT_EQ(dec.exit_code, 0) << dec.err;
        EXPECT_EQ(dec.out, utf8 + "\n");
        // An argv string ends at its first NUL, so the argument form is tried only for texts with
        // none. It must produce exactly the stored line that stdin produced.
        if (bytes.find('\0') == std::string::npos) {
            EXPECT_EQ(RunTool({"encipher", utf8}).out, enc.out);
        }
    }
}

// Only one trailing LF or CR LF is taken off the input. A second LF stays in the text, as does a
// lone CR. An empty input, or a bare LF, enciphers the empty text.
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
        SCOPED_TRACE(::testing::PrintToString(std::string(c.input)));
        const Outcome o = RunTool({"encipher"}, c.input);
        ASSERT_EQ(o.exit_code, 0) << o.err;
        EXPECT_EQ(Deciphered(o.out), c.text);
        EXPECT_EQ(o.err, "");
    }
}

// The tool is given no key option, so only the vectors marked for the default key are tried. Each
// must print its plain bytes, converted to UTF-8, plus a newline.
TEST(CredentialsTool, DeciphersValuesOfTheReferenceImplementation) {
    for (const auto& v : cipher_vectors::kStored) {
        if (!v.default_key) continue;
        SCOPED_TRACE(v.stored);
        const Outcome o = RunTool({"decipher", std::string(v.stored)});
        EXPECT_EQ(o.exit_code, 0) << o.err;
        EXPECT_EQ(o.out, text::Cp1252ToUtf8(v.plain) + "\n");
    }
    // With no argument, decipher reads the stored value from stdin and drops its line end.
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
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Outcome o = RunTool(c.args, c.input);
        // Input errors exit with 1, print nothing on stdout, and name the program first. The input
        // "YgSi7C2DRMY=\n\n" fails because only one LF is dropped, so the second one counts as a
        // bad character.
        EXPECT_EQ(o.exit_code, 1);
        EXPECT_EQ(o.out, "");
        EXPECT_TRUE(o.err.starts_with("daduzo-credentials: ")) << o.err;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
        // The first newline must be the last character, so stderr holds exactly one line.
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
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Outcome o = RunTool(c.args);
        // Command-line errors exit with 2 instead of 1, and their whole stderr line is fixed: the
        // program name, the message and the "(try --help)" hint.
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
    // Both spellings must exit 0, print the usage on stdout and leave stderr empty.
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
