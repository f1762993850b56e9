/*
 * Tests ActivityLog, which turns each GravaLog call into two lines in its first view and each
 * AddMarker call into one line in its second view, and does both only while state.ModoLog is on.
 * The first line of a pair is the source and message; the second is the same message after the
 * clock's time and "=>". The fixture fixes a ManualClock at 12:34:56.789, so every stamped line is
 * known in advance. Later tests add a backing file with SetFile, a size cap with SetCap and a
 * LogListener, and check Save's CRLF Windows-1252 output, dropped-line notices, refused symlinks
 * and leftovers, and the folding of repeats into counts.
 */
#include "core/activity_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "core/errors.h"
#include "core/text.h"
#include "support/manual_event_loop.h"

namespace daduzo {
namespace {

class ActivityLogTest : public ::testing::Test {
  protected:
    ActivityLogTest() {
        // Log mode starts on for every test; tests that need it off clear it themselves.
        state.ModoLog = true;
        // 12:34:56.789 UTC; the tests run with TZ=UTC.
        clock.set(TimePoint{std::chrono::sys_days{std::chrono::year{2026} / 1 / 5}} +
                  std::chrono::hours(12) + std::chrono::minutes(34) + std::chrono::seconds(56) +
                  std::chrono::milliseconds(789));
    }
    AgentState state;
    ManualClock clock;
    // Declared after state and clock because members are built in declaration order, so both exist
    // before they are passed to ActivityLog.
    ActivityLog log{state, clock};
};

TEST_F(ActivityLogTest, LinesAndMasking) {
    // The "first" line is the source, one space and the message. The "second" line puts the
    // clock's time and "=>" in place of the source. A message with "Secret:" or "UserName:"
    // (case-sensitive) becomes "Envia => <key> *********", which drops any text before the key ("a
    // Secret: b" gives "X Envia => Secret: *********"). The source is never trimmed, so "HttpGet
    // <= " gives two spaces.
    struct Case {
        const char* name;
        std::string source, message, first, second;
    } cases[] = {
        {"plain", "AMI =>", "Action: Login", "AMI => Action: Login",
         "12:34:56.789 => Action: Login"},
        {"secret", "AMI =>", "Secret: abc", "AMI => Envia => Secret: *********",
         "12:34:56.789 => Envia => Secret: *********"},
        {"user name", "AMI =>", "UserName: admin", "AMI => Envia => UserName: *********",
         "12:34:56.789 => Envia => UserName: *********"},
        {"secret in the middle", "X", "a Secret: b", "X Envia => Secret: *********",
         "12:34:56.789 => Envia => Secret: *********"},
        {"lower case is not masked", "X", "secret: b", "X secret: b", "12:34:56.789 => secret: b"},
        {"empty line", "AMI =>", "", "AMI => ", "12:34:56.789 => "},
        {"answer label", "HttpGet <= ", "ok", "HttpGet <=  ok", "12:34:56.789 => ok"},
        {"line breaks kept", "AMI:", "a\n\rb", "AMI: a\n\rb", "12:34:56.789 => a\n\rb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new log for each case keeps each pair at index 0 and 1; the fixture's log would
        // collect every case's lines.
        ActivityLog fresh(state, clock);
        fresh.GravaLog(c.source, c.message);
        ASSERT_EQ(fresh.Memo1().size(), 2u);
        EXPECT_EQ(fresh.Memo1()[0], c.first);
        EXPECT_EQ(fresh.Memo1()[1], c.second);
    }
}

// With log mode off, neither kind of call adds a line to either view.
TEST_F(ActivityLogTest, NothingAtAllWithLogModeOff) {
    state.ModoLog = false;
    log.GravaLog("AMI =>", "Action: Login");
    log.AddMarker("#### Atualiza Tela ####");
    EXPECT_TRUE(log.Memo1().empty());
    EXPECT_TRUE(log.Memo2().empty());
}

// Markers go only to the second view, with no time stamp and no source.
TEST_F(ActivityLogTest, MarkersGoToTheTraceView) {
    log.AddMarker("#### Ativa Timer ####");
    EXPECT_EQ(log.Memo2(), std::vector<std::string>{"#### Ativa Timer ####"});
    EXPECT_TRUE(log.Memo1().empty());
}

// Save writes each first-view line followed by CRLF. The UTF-8 "ã" becomes the single byte 0xE3.
// Each Save writes the whole log from the start and replaces the file. If the second Save
// appended, the first pair would appear twice and the file would hold six lines, not four.
TEST_F(ActivityLogTest, SavesCrLfWindows1252AndOverwrites) {
    // The process id in the name keeps test runs running side by side from sharing a directory.
    const auto dir =
        std::filesystem::temp_directory_path() / ("daduzo_log_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / "Daduzo.log";
    log.GravaLog("Sistema =>", "Fazendo conex\u00E3o no AMI.");
    log.Save(file);
    log.GravaLog("X", "y");
    log.Save(file);
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(
        bytes,
        "Sistema => Fazendo conex\xE3o no AMI.\r\n12:34:56.789 => Fazendo conex\xE3o no AMI.\r\n"
        "X y\r\n12:34:56.789 => y\r\n");
    std::filesystem::remove_all(dir);
}

// The lines wait in a file beside config.ini while log mode is on; saving
// writes every one since the start, however many have left the window.
TEST_F(ActivityLogTest, EveryLineSinceTheStartIsKeptOnDiskAndSaved) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("daduzo_keep_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto kept = dir / "Daduzo.log.tmp";
    {
        ActivityLog big(state, clock);
        big.SetFile(kept);
        // With log mode off, nothing is written, so the backing file is not even created yet.
        state.ModoLog = false;
        big.GravaLog("X", "nothing while log mode is off");
        EXPECT_FALSE(std::filesystem::exists(kept));
        state.ModoLog = true;
        const std::size_t events = kLogViewLines;  // two lines each: twice what a view keeps
        for (std::size_t i = 0; i < events; ++i)
            big.GravaLog("AMI <=", "Event: " + std::to_string(i));
        // Line breaks inside a message stay inside the one entry; Save adds CRLF only at the end
        // of each line.
        big.GravaLog("AMI:", "perdeu\n\rlinha");
        big.AddMarker("#### Atualiza Tela ####");
        EXPECT_TRUE(std::filesystem::exists(kept));

        // Memo1 returns every line since the start, read back beyond what a view keeps: 2 per
        // event plus the pair for the two-line message.
        const auto memo1 = big.Memo1();
        ASSERT_EQ(memo1.size(), 2 * events + 2);
        EXPECT_EQ(memo1[0], "AMI <= Event: 0");
        EXPECT_EQ(memo1[2 * events], "AMI: perdeu\n\rlinha");
        EXPECT_EQ(big.Memo2(), std::vector<std::string>{"#### Atualiza Tela ####"});

        big.Save(dir / "Daduzo.log");
        std::ifstream in(dir / "Daduzo.log", std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        EXPECT_TRUE(bytes.starts_with("AMI <= Event: 0\r\n12:34:56.789 => Event: 0\r\n"));
        EXPECT_TRUE(bytes.ends_with("AMI: perdeu\n\rlinha\r\n12:34:56.789 => perdeu\n\rlinha\r\n"));
        // This check finds a line only if kLogViewLines is more than 19999, so the loop wrote that
        // event.
        EXPECT_NE(bytes.find("AMI <= Event: 19999\r\n"), std::string::npos);
    }
    // Closing the scope destroys the log, and the backing file goes with it.
    EXPECT_FALSE(std::filesystem::exists(kept)) << "removed when the program ends";
    std::filesystem::remove_all(dir);
}

// A disk that refuses the file loses nothing: the lines stay in memory, and
// the log says why.
TEST_F(ActivityLogTest, LinesTheDiskRefusesStayInMemory) {
    ActivityLog refused(state, clock);
    refused.SetFile("/nonexistent-dir/Daduzo.log.tmp");
    refused.GravaLog("X", "a");
    refused.AddMarker("m");
    // SetFile's failure is reported as a "Sistema =>" pair that names the path and the system
    // error. That pair comes before the caller's own lines, which stay in memory.
    const std::string why =
        "Não foi possível criar /nonexistent-dir/Daduzo.log.tmp (No such file or directory): o "
        "log fica na memória, até 32 MB.";
    EXPECT_EQ(refused.Memo1(),
              (std::vector<std::string>{"Sistema => " + why, "12:34:56.789 => " + why, "X a",
                                        "12:34:56.789 => a"}));
    EXPECT_EQ(refused.Memo2(), std::vector<std::string>{"m"});
}

// A directory of the test's own, removed with it.
struct TempDir {
    // Any directory left by an earlier run is removed first, so every test starts empty. The
    // destructor removes it even when an ASSERT leaves the test early.
    explicit TempDir(const std::string& name)
        : path(std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

std::string ReadAll(const std::filesystem::path& file) {
    // Binary mode reads CRLF back unchanged; a file that cannot be opened reads as an empty
    // string.
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

unsigned Mode(const std::filesystem::path& file) {
    // lstat reports a symlink's own mode, not its target's. Its result is not checked, so a
    // missing path gives 0 from the zeroed struct.
    struct stat st {};
    ::lstat(file.c_str(), &st);
    return st.st_mode & 0777;
}

// A whole day in log mode fills no disk: past the cap the oldest lines go,
// what is read back and saved begins by saying how many, and the rest is
// every later line in order.
TEST_F(ActivityLogTest, TheFileStopsAtItsCapAndSavingSaysWhatWasDropped) {
    TempDir dir("daduzo_cap");
    const auto kept = dir.path / "Daduzo.log.tmp";
    // The cap is 256 KiB. Each event writes two lines of about 1000 bytes, so 1000 events come to
    // about 2 MB.
    constexpr std::uint64_t kCap = 256 * 1024;
    const std::string padding(1000, 'x');
    constexpr int kEvents = 1000;  // about 2 MB of lines: eight times the cap
    ActivityLog big(state, clock);
    big.SetFile(kept);
    big.SetCap(kCap);
    for (int i = 0; i < kEvents; ++i) big.GravaLog("AMI <=", std::to_string(i) + " " + padding);

    const auto memo1 = big.Memo1();
    // The backing file never grows past the cap, and it is readable and writable by its owner
    // only.
    EXPECT_LE(std::filesystem::file_size(kept), kCap);
    EXPECT_EQ(Mode(kept), 0600u);
    const std::uint64_t dropped = big.DroppedLines();
    ASSERT_GT(dropped, 0u);
    // The notice gives the dropped count and the cap in readable units; a 256 KiB cap shows as
    // "256 KB".
    const std::string notice = "--- As " + std::to_string(dropped) +
                               " linhas mais antigas foram descartadas: o log guarda até 256 KB "
                               "(LimiteLog no config.ini) ---";
    ASSERT_EQ(memo1.at(0), notice);
    // Every line is accounted for: the lines still held, not counting the notice, plus the dropped
    // lines make 2000.
    EXPECT_EQ(memo1.size() - 1 + dropped, 2u * kEvents);
    EXPECT_GT(memo1.size() * padding.size(), kCap / 2) << "most of the cap holds lines";
    // The rest is the newest lines, whole and in order.
    const std::size_t first = dropped / 2;
    for (std::size_t i = 1; i < memo1.size(); i += 2) {
        const std::string n = std::to_string(first + i / 2);
        ASSERT_EQ(memo1[i], "AMI <= " + n + " " + padding);
        ASSERT_EQ(memo1[i + 1], "12:34:56.789 => " + n + " " + padding);
    }
    EXPECT_TRUE(ReadAll(kept).starts_with(notice)) << "the file itself says it too";

    // Save returns the path it wrote, the number of lines with the notice included, and the
    // dropped count.
    const auto saved = big.Save(dir.path / "Daduzo.log");
    EXPECT_EQ(saved.file, dir.path / "Daduzo.log");
    EXPECT_EQ(saved.lines, memo1.size());
    EXPECT_EQ(saved.dropped, dropped);
    // The notice has "até", so the test compares it after the same lossy conversion that Save
    // applies.
    EXPECT_TRUE(ReadAll(saved.file)
                    .starts_with(text::Utf8ToCp1252Lossy(notice) +
                                 "\r\nAMI <= " + std::to_string(first) + " "));
    EXPECT_EQ(Mode(saved.file), 0600u);
}

TEST_F(ActivityLogTest, TheCapComesFromLimiteLogInMegabytes) {
    // LogCapOfSetting reads whole megabytes as text and returns bytes: "1" gives 1<<20, and the
    // largest accepted value, "1048576", gives 1<<40. Empty, zero, negative, too-large and
    // unit-suffixed settings give nullopt.
    const struct {
        const char* setting;
        std::optional<std::uint64_t> cap;
    } cases[] = {
        {"1", 1u << 20},           {"256", 256u << 20},    {"1048576", 1ull << 40},
        {"", std::nullopt},        {"0", std::nullopt},    {"-5", std::nullopt},
        {"1048577", std::nullopt}, {"2 GB", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        EXPECT_EQ(LogCapOfSetting(c.setting), c.cap);
    }
}

// Someone who can write beside config.ini must not make the program write
// callers' numbers elsewhere: links are refused, not followed, and the file
// a link points at is left as it was.
TEST_F(ActivityLogTest, ALinkInPlaceOfEitherFileIsRefusedNotFollowed) {
    TempDir dir("daduzo_link");
    const auto victim = dir.path / "victim";
    std::ofstream(victim) << "keep";
    // Both the backing file and the saved file are symlinks to one victim file.
    std::filesystem::create_symlink(victim, dir.path / "Daduzo.log.tmp");
    std::filesystem::create_symlink(victim, dir.path / "Daduzo.log");

    ActivityLog linked(state, clock);
    linked.SetFile(dir.path / "Daduzo.log.tmp");
    linked.GravaLog("X", "a");
    const auto memo1 = linked.Memo1();
    // Four lines: the refusal pair, then the caller's pair, which stays in memory.
    ASSERT_EQ(memo1.size(), 4u);
    EXPECT_EQ(memo1[0], "Sistema => Não foi possível criar " +
                            (dir.path / "Daduzo.log.tmp").string() +
                            " (File exists): o log fica na memória, até 32 MB.");
    EXPECT_EQ(memo1[2], "X a");
    // Save refuses the link by throwing, and the victim's text and both links are left as they
    // were.
    EXPECT_THROW(linked.Save(dir.path / "Daduzo.log"), FileError);
    EXPECT_EQ(ReadAll(victim), "keep");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path / "Daduzo.log.tmp"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path / "Daduzo.log"));
}

// A file left by a run that crashed is removed at the next start, even with
// log mode off; one that a running program holds is not.
TEST_F(ActivityLogTest, ALeftoverFileIsRemovedAtStartUnlessARunningProgramHoldsIt) {
    TempDir dir("daduzo_leftover");
    const auto kept = dir.path / "Daduzo.log.tmp";
    // The leftover has other content and a wider mode (0644), so the test can tell a recreated
    // file from the old one.
    std::ofstream(kept) << "from yesterday";
    ::chmod(kept.c_str(), 0644);
    {
        state.ModoLog = false;
        ActivityLog after_crash(state, clock);
        // SetFile removes the leftover even with log mode off.
        after_crash.SetFile(kept);
        EXPECT_FALSE(std::filesystem::exists(kept));
        state.ModoLog = true;
        after_crash.GravaLog("X", "a");
        // The file written after that is new: owner-only and without the old content.
        EXPECT_EQ(Mode(kept), 0600u);
        EXPECT_EQ(ReadAll(kept).find("yesterday"), std::string::npos);

        ActivityLog second(state, clock);
        // A second log given the file that the first still holds leaves it in place.
        second.SetFile(kept);
        EXPECT_TRUE(std::filesystem::exists(kept)) << "held by the first";
        second.GravaLog("Y", "b");
        // Index 2 because the second log's refusal pair comes first, as in
        // LinesTheDiskRefusesStayInMemory.
        EXPECT_EQ(second.Memo1().at(2), "Y b") << "kept in memory";
    }
    // The file is gone once both logs are destroyed.
    EXPECT_FALSE(std::filesystem::exists(kept));
}

// What the window is told: each line once, and a repeat count that changes
// in place.
struct RecordingListener final : LogListener {
    void OnLogLine(const std::string& line) override { memo1.push_back(line); }
    void OnTraceLine(const std::string& line) override { memo2.push_back(line); }
    void OnLogLinesReplaced(std::size_t n, const std::string& line) override {
        Replace(memo1, n, line);
    }
    void OnTraceLinesReplaced(std::size_t n, const std::string& line) override {
        Replace(memo2, n, line);
    }
    // Removes the last n lines and appends the new one; n must not be more than memo.size().
    static void Replace(std::vector<std::string>& memo, std::size_t n, const std::string& line) {
        memo.resize(memo.size() - n);
        memo.push_back(line);
    }
    std::vector<std::string> memo1, memo2;
};

TEST_F(ActivityLogTest, RepeatsCollapseIntoOneEntryAndACount) {
    const std::string s = "12:34:56.789 => ";
    const std::string refused = "Comando não enviado. AMI não esta conectado.";
    using Entries = std::vector<std::pair<std::string, std::string>>;
    // Adds four entries: a ping, its refusal, an empty message and a second refusal, which make 8
    // lines.
    const auto ping_down = [&](Entries& e) {
        for (const char* line : {"Action: ping", ""}) {
            e.push_back({"AMI =>", line});
            e.push_back({"AMI =>", refused});
        }
    };
    struct Case {
        const char* name;
        Entries entries;
        std::vector<std::string> memo1;
    } cases[] = {
        {"one entry four times",
         {{"X", "a"}, {"X", "a"}, {"X", "a"}, {"X", "a"}, {"Y", "b"}},
         {"X a", s + "a", s + "(repetida 3 vezes)", "Y b", s + "b"}},
        {"a refused ping while the link is down, three times",
         [&] {
             Entries e;
             for (int i = 0; i < 3; ++i) ping_down(e);
             e.push_back({"Sistema =>", "Fazendo conexão no AMI."});
             return e;
         }(),
         {"AMI => Action: ping", s + "Action: ping", "AMI => " + refused, s + refused, "AMI => ", s,
          "AMI => " + refused, s + refused, s + "(repetida 2 vezes: as 8 linhas acima)",
          "Sistema => Fazendo conexão no AMI.", s + "Fazendo conexão no AMI."}},
        {"a repeat that breaks off is kept whole",
         {{"X", "a"}, {"X", "b"}, {"X", "a"}, {"X", "c"}},
         {"X a", s + "a", "X b", s + "b", "X a", s + "a", "X c", s + "c"}},
        {"no group reaches back over a count",
         {{"X", "a"}, {"X", "b"}, {"X", "b"}, {"X", "a"}, {"X", "b"}},
         {"X a", s + "a", "X b", s + "b", s + "(repetida 1 vez)", "X a", s + "a", "X b", s + "b"}},
        {"a group repeated, then part of it",
         {{"X", "a"}, {"X", "b"}, {"X", "a"}, {"X", "b"}, {"X", "a"}, {"X", "c"}},
         {"X a", s + "a", "X b", s + "b", s + "(repetida 1 vez: as 4 linhas acima)", "X a", s + "a",
          "X c", s + "c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ActivityLog fresh(state, clock);
        RecordingListener window;
        fresh.SetListener(&window);
        for (const auto& [source, message] : c.entries) fresh.GravaLog(source, message);
        // The log's own view and the listener's view must agree, so the replace calls rebuild the
        // same lines.
        EXPECT_EQ(fresh.Memo1(), c.memo1);
        EXPECT_EQ(window.memo1, c.memo1);
    }
}

// While the repeats go on, the window's count grows in place, and what is
// saved meanwhile has the count so far.
TEST_F(ActivityLogTest, ARepeatCountGrowsInPlaceAndIsSavedSoFar) {
    TempDir dir("daduzo_repeat");
    RecordingListener window;
    log.SetListener(&window);
    // The second and third markers become one count line; the fourth call replaces it in place
    // with a higher count, and the count line has no time stamp.
    for (int i = 0; i < 3; ++i) log.AddMarker("#### Ativa Timer ####");
    EXPECT_EQ(window.memo2,
              (std::vector<std::string>{"#### Ativa Timer ####", "(repetida 2 vezes)"}));
    log.AddMarker("#### Ativa Timer ####");
    EXPECT_EQ(window.memo2.back(), "(repetida 3 vezes)");
    EXPECT_EQ(log.Memo2(), window.memo2);

    log.GravaLog("X", "a");
    log.GravaLog("X", "a");
    // Save writes the repeat that is still open with its count so far.
    log.Save(dir.path / "Daduzo.log");
    EXPECT_EQ(ReadAll(dir.path / "Daduzo.log"),
              "X a\r\n12:34:56.789 => a\r\n12:34:56.789 => (repetida 1 vez)\r\n");
}

TEST_F(ActivityLogTest, SaveFailureNamesTheFullPath) {
    try {
        log.Save("/nonexistent-dir/Daduzo.log");
        FAIL() << "no error";
    } catch (const FileError& e) {
        // The error quotes the full path and then adds the system's error text.
        EXPECT_EQ(std::string(e.what()),
                  "Cannot create file \"/nonexistent-dir/Daduzo.log\". No such file or directory");
    }
}

}  // namespace
}  // namespace daduzo
