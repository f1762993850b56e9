/*
 * Tests the import reader. SplitCsvLine splits one line into fields under spreadsheet quoting
 * rules and reports whether the line is well formed. ReadImportCsv turns a whole text into agent
 * and pause rows, each with its line number, plus problems worded "line N: ...". Rows are checked
 * on their own and against earlier rows of the same text.
 */
#include "server/csv_import.h"

#include <gtest/gtest.h>

namespace daduzo::server {
namespace {

TEST(CsvImport, SplitsFieldsAsSpreadsheetsWriteThem) {
    struct Case {
        const char* line;
        std::vector<std::string> fields;  // empty: refused
    };
    // Quoted fields may hold commas, and a doubled quote stands for one quote. An unclosed quote,
    // or text after a closing quote, refuses the line. A trailing comma gives a last empty field.
    const Case cases[] = {
        {"agent,1001,Ana,1234", {"agent", "1001", "Ana", "1234"}},
        {"a,,c,", {"a", "", "c", ""}},
        {R"(agent,1001,"Souza, Ana","pa""ss")", {"agent", "1001", "Souza, Ana", "pa\"ss"}},
        {R"("",x)", {"", "x"}},
        {R"(a,"b)", {}},
        {R"(a,"b"c)", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> fields;
        // The fields are compared only when the line is accepted.
        EXPECT_EQ(SplitCsvLine(c.line, fields), !c.fields.empty());
        if (!c.fields.empty()) {
            EXPECT_EQ(fields, c.fields);
        }
    }
}

TEST(CsvImport, ReadsGoodRowsAndSkipsCommentsHeadersAndBlankLines) {
    const ImportRows rows = ReadImportCsv(
        "\xef\xbb\xbf"
        "kind,code,name,password,queues\r\n"
        "# the morning shift\r\n"
        "\r\n"
        "agent,1001,Ana Souza,1234,suporte|vendas\r\n"
        "agent,1002,\"Conceição, João\",p@ss w0rd\n"
        "pause,1,Almoço\n"
        "pause,2,\"Café\"");
    // The streamed message is built only when the check fails, so front() is reached only with at
    // least one problem.
    EXPECT_TRUE(rows.problems.empty()) << rows.problems.front();
    ASSERT_EQ(rows.agents.size(), 2u);
    EXPECT_EQ(rows.agents[0].line, 4);
    EXPECT_EQ(rows.agents[0].agent.queues, (std::vector<std::string>{"suporte", "vendas"}));
    EXPECT_EQ(rows.agents[1].agent.name, "Conceição, João");
    // The password keeps its inner space. A row without the fifth field has no queues.
    EXPECT_EQ(rows.agents[1].password, "p@ss w0rd");
    EXPECT_TRUE(rows.agents[1].agent.queues.empty());
    ASSERT_EQ(rows.pauses.size(), 2u);
    EXPECT_EQ(rows.pauses[1].pause.id, 2);
    EXPECT_EQ(rows.pauses[1].pause.text, "Café");
    EXPECT_EQ(rows.pauses[1].line, 7);
}

TEST(CsvImport, NamesEachBadLine) {
    struct Case {
        const char* row;
        const char* problem;  // part of the message for line 2
    };
    const Case cases[] = {
        {"agente,1001,Ana,1234", "unknown row kind \"agente\""},
        {"agent,1001,Ana", "an agent row has 4 or 5 fields"},
        {"agent,1001,Ana,1234,suporte,extra", "an agent row has 4 or 5 fields"},
        {"agent,10a1,Ana,1234", "agent code \"10a1\""},
        {"agent,12345678901234567,Ana,1234", "must be 1 to 16 digits"},
        {"agent,1003,,1234", "name \"\""},
        {"agent,1003,Ana!Agent/9,1234", "name \"Ana!Agent/9\""},
        {"agent,1003,Ana \xe3o,1234", "name"},  // Windows-1252, not UTF-8
        {"agent,1003,Ana,", "password must be 1 to 128 bytes"},
        {"agent,1003,Ana,1234,sup orte", "queues \"sup orte\""},
        {"agent,1003,Ana,1234,a|a", "queues \"a|a\""},
        {"agent,1001,Ana,1234", "agent 1001 is on line 1 already"},
        {"pause,0,Almoço", "pause id must be a whole number"},
        {"pause,x,Almoço", "pause id must be a whole number"},
        {"pause,1,Almoço", "pause reason 1 is on line 1 already"},
        {"pause,3,Almoço", "pause text \"Almoço\" is on line 1 already"},
        {"pause,3", "a pause row has 3 fields"},
        {"pause,3,\"Café", "a quoted field is not closed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        const bool pause_row = std::string_view(c.row).starts_with("pause");
        const std::string first = pause_row ? "pause,1,Almoço\n" : "agent,1001,Ana,1234\n";
        const ImportRows rows = ReadImportCsv(first + c.row + "\n");
        ASSERT_EQ(rows.problems.size(), 1u);
        EXPECT_TRUE(rows.problems[0].starts_with("line 2: ")) << rows.problems[0];
        EXPECT_NE(rows.problems[0].find(c.problem), std::string::npos) << rows.problems[0];
    }
}

TEST(CsvImport, EveryBadLineIsNamedNotJustTheFirst) {
    const ImportRows rows = ReadImportCsv("agent,x,Ana,1\nagent,1002,Bia,1\npause,y,z\n");
    ASSERT_EQ(rows.problems.size(), 2u);
    EXPECT_TRUE(rows.problems[0].starts_with("line 1: "));
    EXPECT_TRUE(rows.problems[1].starts_with("line 3: "));
}

}  // namespace
}  // namespace daduzo::server
