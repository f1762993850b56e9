/*
 * Covers the three stages of reading the config file. DecodeConfigText turns raw bytes into lines,
 * choosing the encoding by byte-order mark. ApplyConfigLines assigns each line to a key and
 * derives UrlBase, ModoLog, the WebDac list and the deciphered credentials. LoadConfig reads a
 * real file in a per-test scratch directory and reports open failures with the absolute path while
 * leaving the state unchanged.
 */
#include "core/config_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/cipher.h"
#include "core/errors.h"

namespace daduzo {
namespace {

using Lines = std::vector<std::string>;

// With no mark the bytes are read as Windows-1252, so 0x80 becomes the euro sign. After a UTF-8
// mark an invalid byte becomes U+FFFD. Both UTF-16 byte orders are recognised. CR LF counts as one
// line end, while a lone CR, a lone LF and LF followed by CR each end a line.
TEST(DecodeConfigText, MarksAndLineEnds) {
    struct Case {
        const char* name;
        std::string bytes;
        Lines lines;
    } cases[] = {
        {"no mark is Windows-1252", "Versao:=Vers\xE3o \x80", {"Versao:=Vers\u00E3o \u20AC"}},
        {"UTF-8 mark", "\xEF\xBB\xBFVersao:=Vers\xC3\xA3o", {"Versao:=Vers\u00E3o"}},
        {"broken UTF-8 after its mark",
         "\xEF\xBB\xBF"
         "a\xE3z",
         {"a\uFFFDz"}},
        {"UTF-16 LE mark", std::string("\xFF\xFER\0=\0\xE3\0\r\0\n\0x\0", 14), {"R=\u00E3", "x"}},
        {"UTF-16 BE mark", std::string("\xFE\xFF\0R\0=\0\xE3\0\r\0x", 12), {"R=\u00E3", "x"}},
        {"CR LF, lone CR, lone LF", "a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"a final line end adds no line", "a\r\n", {"a"}},
        {"empty lines stay", "a\n\n\r\rb", {"a", "", "", "", "b"}},
        {"LF CR is two line ends", "a\n\rb", {"a", "", "b"}},
        {"empty file", "", {}},
        {"mark only", "\xEF\xBB\xBF", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeConfigText(c.bytes), c.lines);
    }
}

// Applies the lines to a default-constructed state and returns it.
AgentState Applied(const Lines& lines) {
    AgentState state;
    ApplyConfigLines(lines, state);
    return state;
}

// As these cases show, a line counts wherever its key marker stands, even after '#' or another
// "x:=". Letter case must match and a space before ":=" defeats the match. The value is everything
// after the first ":=", with spaces kept, and a later line overwrites an earlier one even when
// empty. A line serves only the first key tried, so "Canal:=SIP/1 Ramal:=2001" sets Ramal to
// "SIP/1 Ramal:=2001" and leaves Canal empty. UrlBase is derived from Serv even when Serv is
// absent.
TEST(ApplyConfigLines, WhereTheKeyStandsAndWhereTheValueStarts) {
    struct Case {
        const char* name;
        Lines lines;
        std::string AgentState::*field;
        std::string expected;
    } cases[] = {
        {"plain", {"Ramal:=2001"}, &AgentState::Ramal, "2001"},
        {"leading spaces", {"   Ramal:=2001"}, &AgentState::Ramal, "2001"},
        {"commented out still counts", {"#Ramal:=2001"}, &AgentState::Ramal, "2001"},
        {"space after := stays", {"Ramal:= 2001 "}, &AgentState::Ramal, " 2001 "},
        {"space before := matches nothing", {"Ramal :=2001"}, &AgentState::Ramal, ""},
        {"other letter case matches nothing", {"ramal:=2001"}, &AgentState::Ramal, ""},
        {"later line wins", {"Ramal:=2001", "Ramal:=2002"}, &AgentState::Ramal, "2002"},
        {"empty later line wins too", {"Ramal:=2001", "Ramal:="}, &AgentState::Ramal, ""},
        {"value after the first :=", {"x:=Ramal:=2001"}, &AgentState::Ramal, "Ramal:=2001"},
        {"Ramal is tried before Canal",
         {"Canal:=SIP/1 Ramal:=2001"},
         &AgentState::Ramal,
         "SIP/1 Ramal:=2001"},
        {"so that line is no Canal line", {"Canal:=SIP/1 Ramal:=2001"}, &AgentState::Canal, ""},
        {"Web is tried before WebDac",
         {"WebDac:=1|http://h/?Web:=x"},
         &AgentState::Web,
         "1|http://h/?Web:=x"},
        {"UserSrv is no Serv line", {"UserSrv:=u"}, &AgentState::Serv, ""},
        {"every key", {"Canal:=SIP/2001"}, &AgentState::Canal, "SIP/2001"},
        {"", {"Serv:=10.0.0.5"}, &AgentState::Serv, "10.0.0.5"},
        {"", {"OnTop:=S"}, &AgentState::OnTop, "S"},
        {"", {"Web:=http://crm/?n=%bina%"}, &AgentState::Web, "http://crm/?n=%bina%"},
        {"", {"Versao:=Daduzo 2.0.0"}, &AgentState::Versao, "Daduzo 2.0.0"},
        {"OnTop is kept as written", {"OnTop:=S "}, &AgentState::OnTop, "S "},
        {"desktop cues", {"Notifica:=N"}, &AgentState::Notifica, "N"},
        {"", {"Bandeja:=N"}, &AgentState::Bandeja, "N"},
        {"", {"Destaca:=S"}, &AgentState::Destaca, "S"},
        {"the log file's cap", {"LimiteLog:=512"}, &AgentState::LimiteLog, "512"},
        {"absent cue stays empty", {"Ramal:=2001"}, &AgentState::Notifica, ""},
        {"telephone links", {"PrefixoInternacional:=00"}, &AgentState::PrefixoInternacional, "00"},
        {"", {"DiscaLink:=S"}, &AgentState::DiscaLink, "S"},
        {"an earlier key decides the line", {"Ramal:=1 Bandeja:=N"}, &AgentState::Bandeja, ""},
        {"UrlBase from Serv",
         {"Serv:=pbx.local"},
         &AgentState::UrlBase,
         "http://pbx.local/phpagi20/zerovEvivEderu/"},
        {"UrlBase without Serv", {}, &AgentState::UrlBase, "http:///phpagi20/zerovEvivEderu/"},
        {"broker", {"Nats:=nats://pbx:4222"}, &AgentState::Nats, "nats://pbx:4222"},
        {"no broker: AMI as always", {"Serv:=pbx"}, &AgentState::Nats, ""},
        {"UserNats is no Nats line", {"UserNats:=u"}, &AgentState::Nats, ""},
        {"PassNats is no Nats line", {"PassNats:=p"}, &AgentState::Nats, ""},
        {"UserNats kept when it does not decipher", {"UserNats:=u"}, &AgentState::UserNats, "u"},
    };
    for (const auto& c : cases) {
        // Many names are empty, so the first line is added to the trace label.
        SCOPED_TRACE(std::string(c.name) + " " + (c.lines.empty() ? "" : c.lines[0]));
        EXPECT_EQ(Applied(c.lines).*c.field, c.expected);
    }
}

TEST(ApplyConfigLines, WebDacPairsInFileOrder) {
    const AgentState state = Applied({
        "WebDac:=10|http://a/?b=%bina%|x",
        "Ramal:=2001",
        "WebDac:=http://no-bar/",
        "WebDac:=|http://empty-dac/",
    });
    const std::vector<WebDacEntry> expected = {
        {"10", "http://a/?b=%bina%|x"},
        {"", "http://no-bar/"},
        {"", "http://empty-dac/"},
    };
    EXPECT_EQ(state.WebDac, expected);
}

// ModoLog follows the last OnLog value and is true only when that value is exactly "S". Spaces
// before the key are allowed, but a trailing space after S is not.
TEST(ApplyConfigLines, LogModeOnlyForExactlyS) {
    struct Case {
        Lines lines;
        bool modo_log;
    } cases[] = {
        {{"OnLog:=S"}, true},
        {{"OnLog:=s"}, false},
        {{"OnLog:=S "}, false},
        {{" OnLog:=S"}, true},
        {{}, false},
        {{"OnLog:=S", "OnLog:=N"}, false},
        {{"OnLog:=N", "OnLog:=S"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.empty() ? "no line" : c.lines.back());
        EXPECT_EQ(Applied(c.lines).ModoLog, c.modo_log);
    }
}

// Broker credentials are deciphered with the same default key as the AMI ones. The Windows-1252
// byte 0xE9 comes back as UTF-8 é.
TEST(ApplyConfigLines, BrokerCredentialsDecipherLikeTheAmiOnes) {
    const Key16 key = DefaultKey();
    const AgentState state = Applied({"UserNats:=" + EncifraTexto("ws2001", key),
                                      "PassNats:=" + EncifraTexto("s3cr\xE9t", key),
                                      "UserSrv:=" + EncifraTexto("admin", key)});
    EXPECT_EQ(state.UserNats, "ws2001");
    EXPECT_EQ(state.PassNats, "s3cr\u00E9t");
    EXPECT_EQ(state.UserSrv, "admin");
}

// PassSrv is deciphered only when UserSrv deciphers. Whichever value does not decipher is kept
// exactly as written. A trailing space or a character outside Windows-1252 is enough to stop
// UserSrv. ChaveCripto is the default key in every case.
TEST(ApplyConfigLines, CredentialsDecipherAsOneUnit) {
    const Key16 key = DefaultKey();
    const std::string user = EncifraTexto("admin", key);
    const std::string pass = EncifraTexto("s3cr\xE9t", key);  // Windows-1252 e-acute
    struct Case {
        const char* name;
        Lines lines;
        std::string user_srv;
        std::string pass_srv;
    } cases[] = {
        {"both decipher", {"UserSrv:=" + user, "PassSrv:=" + pass}, "admin", "s3cr\u00E9t"},
        {"no UserSrv line: PassSrv untried", {"PassSrv:=" + pass}, "", pass},
        {"damaged UserSrv: PassSrv untried", {"UserSrv:=abc", "PassSrv:=" + pass}, "abc", pass},
        {"UserSrv with a trailing space",
         {"UserSrv:=" + user + " ", "PassSrv:=" + pass},
         user + " ",
         pass},
        {"UserSrv outside Windows-1252",
         {"UserSrv:=\u4E2D" + user, "PassSrv:=" + pass},
         "\u4E2D" + user,
         pass},
        {"damaged PassSrv keeps its text",
         {"UserSrv:=" + user, "PassSrv:=" + pass + "x"},
         "admin",
         pass + "x"},
        {"empty PassSrv", {"UserSrv:=" + user, "PassSrv:="}, "admin", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AgentState state = Applied(c.lines);
        EXPECT_EQ(state.UserSrv, c.user_srv);
        EXPECT_EQ(state.PassSrv, c.pass_srv);
        EXPECT_EQ(state.ChaveCripto, key);
    }
}

// A scratch directory per test, removed afterwards.
class LoadConfigTest : public ::testing::Test {
  protected:
    // The test name and process id make the directory unique, so concurrent runs and tests do not
    // share files.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() /
               ("daduzo-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    // Restores owner permissions first so that the file UnreadableFile sets to no permissions can
    // be removed. Errors are collected in an error_code so cleanup never throws.
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::permissions(dir_ / "config.ini", std::filesystem::perms::owner_all,
                                     ignored);
        std::filesystem::remove_all(dir_, ignored);
    }
    // Binary mode writes the bytes unchanged, including CR LF and the NULs of UTF-16.
    std::filesystem::path Write(const std::string& bytes) {
        const auto file = dir_ / "config.ini";
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }
    // Pre-fills two fields so that a failed load can be shown to change nothing and to derive no
    // UrlBase. Returns the error text, or "no error" when LoadConfig does not throw.
    std::string OpenError(const std::filesystem::path& file) {
        AgentState state;
        state.Ramal = "kept";
        state.ModoLog = true;
        try {
            LoadConfig(file, state);
        } catch (const FileError& e) {
            EXPECT_EQ(state.Ramal, "kept");
            EXPECT_TRUE(state.ModoLog);
            EXPECT_EQ(state.UrlBase, "");
            return e.what();
        }
        return "no error";
    }

    std::filesystem::path dir_;
};

TEST_F(LoadConfigTest, ReadsAWindowsFile) {
    const std::string user = EncifraTexto("ami", DefaultKey());
    const std::string pass = EncifraTexto("segredo", DefaultKey());
    // Versao holds 0xE7 0xE3, which in Windows-1252 are ç and ã.
    const auto file = Write(
        "Ramal:=2001\r\nCanal:=SIP/2001\r\nServ:=10.1.1.1\r\nOnTop:=S\r\nOnLog:=S\r\n"
        "Web:=http://crm/?b=%bina%\r\nVersao:=Daduzo 2.0.0 - Opera\xE7\xE3o\r\n"
        "UserSrv:=" +
        user + "\r\nPassSrv:=" + pass + "\r\nWebDac:=7|http://dac7/\r\n");
    AgentState state;
    LoadConfig(file, state);
    EXPECT_EQ(state.Ramal, "2001");
    EXPECT_EQ(state.Canal, "SIP/2001");
    EXPECT_EQ(state.Serv, "10.1.1.1");
    EXPECT_EQ(state.OnTop, "S");
    EXPECT_TRUE(state.ModoLog);
    EXPECT_EQ(state.Web, "http://crm/?b=%bina%");
    EXPECT_EQ(state.Versao, "Daduzo 2.0.0 - Opera\u00E7\u00E3o");
    EXPECT_EQ(state.UserSrv, "ami");
    EXPECT_EQ(state.PassSrv, "segredo");
    EXPECT_EQ(state.WebDac, (std::vector<WebDacEntry>{{"7", "http://dac7/"}}));
    EXPECT_EQ(state.UrlBase, "http://10.1.1.1/phpagi20/zerovEvivEderu/");
}

TEST_F(LoadConfigTest, ReadsAUtf16File) {
    std::string bytes = "\xFF\xFE";
    // Putting a NUL after each byte gives UTF-16 LE, which is correct here because every
    // character, including 0xE7 and 0xE3, is below 0x100.
    for (char c : std::string("Ramal:=2001\r\nVersao:=Opera\xE7\xE3o\r\n")) {
        bytes += c;
        bytes += '\0';
    }
    AgentState state;
    LoadConfig(Write(bytes), state);
    EXPECT_EQ(state.Ramal, "2001");
    EXPECT_EQ(state.Versao, "Opera\u00E7\u00E3o");
}

TEST_F(LoadConfigTest, OpenFailuresNameTheFullPathAndChangeNothing) {
    EXPECT_EQ(
        OpenError(dir_ / "config.ini"),
        "Cannot open file \"" + (dir_ / "config.ini").string() + "\". No such file or directory");
    std::filesystem::create_directory(dir_ / "config.ini");
    EXPECT_EQ(OpenError(dir_ / "config.ini"),
              "Cannot open file \"" + (dir_ / "config.ini").string() + "\". Is a directory");
}

TEST_F(LoadConfigTest, ARelativeNameIsReportedAsAFullPath) {
    const auto cwd = std::filesystem::current_path();
    // The relative name is resolved against the working directory, which is restored before the
    // comparison.
    std::filesystem::current_path(dir_);
    const std::string message = OpenError("config.ini");
    std::filesystem::current_path(cwd);
    EXPECT_EQ(message, "Cannot open file \"" + (dir_ / "config.ini").string() +
                           "\". No such file or directory");
}

TEST_F(LoadConfigTest, UnreadableFile) {
    // Root can read a file with no permissions, so the case cannot fail to open and is skipped.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
    const auto file = Write("Ramal:=2001\r\n");
    std::filesystem::permissions(file, std::filesystem::perms::none);
    EXPECT_EQ(OpenError(file), "Cannot open file \"" + file.string() + "\". Permission denied");
}

}  // namespace
}  // namespace daduzo
