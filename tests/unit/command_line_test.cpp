// The desktop program's command line, read before Qt starts.
#include "core/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "core/config_file.h"

namespace daduzo {
namespace {

// Both flags default to false. Each option is matched exactly as written.
TEST(CommandLine, OptionsAndMistakes) {
    EXPECT_FALSE(ParseCommandLine({}).help);
    EXPECT_FALSE(ParseCommandLine({}).version);
    EXPECT_TRUE(ParseCommandLine({"--help"}).help);
    EXPECT_TRUE(ParseCommandLine({"-h"}).help);
    EXPECT_TRUE(ParseCommandLine({"--version"}).version);
    // A link is any word with a URI scheme: the desk says what it cannot dial.
    EXPECT_EQ(ParseCommandLine({}).link, "");
    EXPECT_EQ(ParseCommandLine({"tel:+55-11-3333-4444"}).link, "tel:+55-11-3333-4444");
    EXPECT_EQ(ParseCommandLine({"callto:joao"}).link, "callto:joao");
    EXPECT_EQ(ParseCommandLine({"x-tel.2+a:"}).link, "x-tel.2+a:");

    // Each case must throw CommandLineError with exactly this message. The scheme rule rejects a
    // leading colon, a leading digit and a space inside the scheme, and a second link is refused
    // even when the first one is valid.
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"-platform", "offscreen"}, "unknown option -platform"},
        {{"--help", "-x"}, "unknown option -x"},
        {{"config.ini"}, "unexpected argument config.ini"},
        {{"-"}, "unexpected argument -"},
        {{"1133334444"}, "unexpected argument 1133334444"},
        {{":1133334444"}, "unexpected argument :1133334444"},
        {{"1tel:1133334444"}, "unexpected argument 1tel:1133334444"},
        {{"te l:1133334444"}, "unexpected argument te l:1133334444"},
        {{"tel:1", "tel:2"}, "one link at a time"},
    };
    // A case that parses without throwing is reported through ADD_FAILURE.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            ParseCommandLine(c.args);
            ADD_FAILURE() << "accepted";
        } catch (const CommandLineError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// The usage lists every key the config reader knows, each once.
TEST(CommandLine, UsageListsEveryConfigKey) {
    // Collects entries from the usage text. Each one starts with two spaces and contains ":="
    // before any later space.
    std::vector<std::string> listed;
    std::istringstream lines(ProgramUsage());
    for (std::string line; std::getline(lines, line);) {
        const auto end = line.find(":=");
        if (line.starts_with("  ") && end != std::string::npos && line.find(' ', 2) > end) {
            // Takes end characters starting at column 2. For "  Ramal:=x" (end 7) that gives
            // "Ramal:=", the key together with its marker, and that is what gets compared with
            // ConfigKeys.
            listed.push_back(line.substr(2, end + 2 - 2));
        }
    }
    const auto keys = ConfigKeys();
    std::vector<std::string> known(keys.begin(), keys.end());
    // Sorting removes any order difference but keeps duplicates, so a key listed twice or missing
    // makes the vectors differ.
    std::sort(listed.begin(), listed.end());
    std::sort(known.begin(), known.end());
    EXPECT_EQ(listed, known);
}

}  // namespace
}  // namespace daduzo
