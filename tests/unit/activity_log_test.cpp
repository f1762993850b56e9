#include "core/activity_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/errors.h"
#include "support/manual_event_loop.h"

namespace daduzo {
namespace {

class ActivityLogTest : public ::testing::Test {
  protected:
    ActivityLogTest() {
        state.ModoLog = true;
        // 12:34:56.789 UTC; the tests run with TZ=UTC.
        clock.set(TimePoint{std::chrono::sys_days{std::chrono::year{2026} / 1 / 5}} +
                  std::chrono::hours(12) + std::chrono::minutes(34) + std::chrono::seconds(56) +
                  std::chrono::milliseconds(789));
    }
    AgentState state;
    ManualClock clock;
    ActivityLog log{state, clock};
};

TEST_F(ActivityLogTest, LinesAndMasking) {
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
        ActivityLog fresh(state, clock);
        fresh.GravaLog(c.source, c.message);
        ASSERT_EQ(fresh.Memo1().size(), 2u);
        EXPECT_EQ(fresh.Memo1()[0], c.first);
        EXPECT_EQ(fresh.Memo1()[1], c.second);
    }
}

TEST_F(ActivityLogTest, NothingAtAllWithLogModeOff) {
    state.ModoLog = false;
    log.GravaLog("AMI =>", "Action: Login");
    log.AddMarker("#### Atualiza Tela ####");
    EXPECT_TRUE(log.Memo1().empty());
    EXPECT_TRUE(log.Memo2().empty());
}

TEST_F(ActivityLogTest, MarkersGoToTheTraceView) {
    log.AddMarker("#### Ativa Timer ####");
    EXPECT_EQ(log.Memo2(), std::vector<std::string>{"#### Ativa Timer ####"});
    EXPECT_TRUE(log.Memo1().empty());
}

TEST_F(ActivityLogTest, SavesCrLfWindows1252AndOverwrites) {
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
        state.ModoLog = false;
        big.GravaLog("X", "nothing while log mode is off");
        EXPECT_FALSE(std::filesystem::exists(kept));
        state.ModoLog = true;
        const std::size_t events = kLogViewLines;  // two lines each: twice what a view keeps
        for (std::size_t i = 0; i < events; ++i)
            big.GravaLog("AMI <=", "Event: " + std::to_string(i));
        big.GravaLog("AMI:", "perdeu\n\rlinha");
        big.AddMarker("#### Atualiza Tela ####");
        EXPECT_TRUE(std::filesystem::exists(kept));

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
        EXPECT_NE(bytes.find("AMI <= Event: 19999\r\n"), std::string::npos);
    }
    EXPECT_FALSE(std::filesystem::exists(kept)) << "removed when the program ends";
    std::filesystem::remove_all(dir);
}

// A disk that refuses the file loses nothing: the lines stay in memory.
TEST_F(ActivityLogTest, LinesTheDiskRefusesStayInMemory) {
    ActivityLog refused(state, clock);
    refused.SetFile("/nonexistent-dir/Daduzo.log.tmp");
    refused.GravaLog("X", "a");
    refused.AddMarker("m");
    EXPECT_EQ(refused.Memo1(), (std::vector<std::string>{"X a", "12:34:56.789 => a"}));
    EXPECT_EQ(refused.Memo2(), std::vector<std::string>{"m"});
}

TEST_F(ActivityLogTest, SaveFailureNamesTheFullPath) {
    try {
        log.Save("/nonexistent-dir/Daduzo.log");
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot create file \"/nonexistent-dir/Daduzo.log\". No such file or directory");
    }
}

}  // namespace
}  // namespace daduzo
