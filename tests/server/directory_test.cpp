// The directory's database: migrations, what a running server sees of the
// admin's changes, history across restarts, and the two programs at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

#include "server/sqlite_directory.h"
#include "server_files.h"

namespace daduzo::server {
namespace {

using testing::TempFolder;

// Every test here fails on any logged line; the one test that expects log lines passes its own
// logger.
SqliteDirectory::Deps At(const std::string& path) {
    return {path, [](const std::string& line) { ADD_FAILURE() << "logged: " << line; }};
}

// Only the start time and numero vary between calls. The first field "2001" is what
// RecentCalls("2001", ...) looks up, and the fifth is read back as dac.
CallRecord Call(std::int64_t started, const std::string& numero) {
    return {"2001", "1001", started, 42, "40043001", "suporte", numero};
}

// A plain connection with no migration, so it reports the version exactly as stored.
int Version(const std::string& path) {
    sql::Database db(path);
    return SchemaVersionOf(db);
}

TEST(Directory, AnEmptyFileIsCreatedPrivateAndMigratedOnce) {
    TempFolder folder;
    const std::string path = folder.File("new.db");
    { SqliteDirectory directory(At(path)); }
    EXPECT_EQ(Version(path), kSchemaVersion);
    // Masked to the permission bits, the mode must be exactly owner read and write.
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    SqliteDirectory again(At(path));  // a second start finds nothing to do
    EXPECT_EQ(again.PauseReasons().size(), 0u);
}

// Builds, with the lower-level functions, a file one schema version back holding an agent and a
// pause, then opens it through the current directory.
TEST(Directory, AFileOfThePreviousVersionKeepsItsPeople) {
    TempFolder folder;
    const std::string path = folder.File("v1.db");
    {
        sql::Database db(path);
        ConfigureConnection(db);
        // MigrateTo stops at kSchemaVersion - 1 instead of the latest version.
        MigrateTo(db, kSchemaVersion - 1, path);
        Provisioning(db).AddAgent({"1001", "Ana", {"suporte"}}, HashPassword("1234"));
        Provisioning(db).AddPause({1, "Almoço"});
    }
    ASSERT_EQ(Version(path), kSchemaVersion - 1);
    {
        SqliteDirectory directory(At(path));
        // The migration keeps the agent's queues and password hash, and new history can be written
        // afterwards.
        EXPECT_EQ(directory.FindAgent("1001")->queues, std::vector<std::string>{"suporte"});
        EXPECT_TRUE(directory.CheckPassword("1001", "1234"));
        directory.AddCall(Call(1'700'000'000, "11987654321"));
        EXPECT_EQ(directory.RecentCalls("2001", 10).size(), 1u);
    }
    // Only opening the file through SqliteDirectory raises the version.
    EXPECT_EQ(Version(path), kSchemaVersion);
}

TEST(Directory, RefusesFilesThatAreNotItsOwn) {
    TempFolder folder;
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        const char* message_part;
    };
    const Case cases[] = {
        {"newer schema",
         [](const std::string& p) {
             { SqliteDirectory d(At(p)); }
             sql::Database db(p);
             db.Exec("UPDATE schema_version SET version = 99");
         },
         "newer daduzo-server (schema 99"},
        {"another program's database",
         [](const std::string& p) { sql::Database(p).Exec("CREATE TABLE t (x)"); },
         "not daduzo-server's"},
        {"not a database", [](const std::string& p) { std::ofstream(p) << std::string(4096, 'x'); },
         "not a database"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File(std::string(c.name) + ".db");
        c.make(path);
        try {
            SqliteDirectory directory(At(path));
            ADD_FAILURE() << "opened";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
            // Every refusal also names the file's path.
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
    }
}

TEST(Directory, HistoryIsKeptAcrossARestart) {
    TempFolder folder;
    const std::string path = folder.File("history.db");
    {
        SqliteDirectory directory(At(path));
        // 60 calls are written, but only 50 are asked back.
        for (int i = 0; i < 60; ++i) directory.AddCall(Call(1'700'000'000 + i, std::to_string(i)));
        // The login at 100 stays open, the Café pause from 200 is ended at 260, and the Almoço
        // pause from 300 stays open.
        directory.BeginPeriod({PeriodRecord::Kind::kLogin, "1001", "2001", "", 100, 0});
        directory.BeginPeriod({PeriodRecord::Kind::kPause, "1001", "", "Café", 200, 0});
        directory.EndPeriod(PeriodRecord::Kind::kPause, "1001", 260);
        directory.BeginPeriod({PeriodRecord::Kind::kPause, "1001", "", "Almoço", 300, 0});
        // The destructor writes what is still queued.
    }
    SqliteDirectory directory(At(path));
    const auto calls = directory.RecentCalls("2001", 50);
    ASSERT_EQ(calls.size(), 50u);
    // Numeros 59 down to 10; the ten oldest fall outside the limit of 50.
    EXPECT_EQ(calls.front().numero, "59");  // newest first
    EXPECT_EQ(calls.back().numero, "10");
    EXPECT_EQ(calls.front().dac, "40043001");
    // History is kept per ramal, so another ramal gets nothing.
    EXPECT_EQ(directory.RecentCalls("2002", 50).size(), 0u);
    const auto open = directory.OpenPeriods();
    // The login and the Almoço pause are open, in that order; Café was ended.
    ASSERT_EQ(open.size(), 2u);
    EXPECT_EQ(open[0].kind, PeriodRecord::Kind::kLogin);
    EXPECT_EQ(open[1].reason, "Almoço");
    EXPECT_EQ(open[1].started, 300);
}

TEST(Directory, ANewPeriodEndsTheOpenOneOfTheSameKind) {
    TempFolder folder;
    const std::string path = folder.File("periods.db");
    SqliteDirectory directory(At(path));
    // 1001's second login at 150 ends its first. 1002's login is ended at 170 by hand, so only
    // 1001's second login stays open.
    directory.BeginPeriod({PeriodRecord::Kind::kLogin, "1001", "2001", "", 100, 0});
    directory.BeginPeriod({PeriodRecord::Kind::kLogin, "1001", "2002", "", 150, 0});
    directory.BeginPeriod({PeriodRecord::Kind::kLogin, "1002", "2003", "", 160, 0});
    directory.EndPeriod(PeriodRecord::Kind::kLogin, "1002", 170);
    const auto open = directory.OpenPeriods();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].ramal, "2002");
    sql::Database db(path);
    // The replaced login's end time is the start of the login that replaced it.
    auto ended = db.Prepare("SELECT ended FROM periods WHERE ramal = '2001'");
    ASSERT_TRUE(ended.Step());
    EXPECT_EQ(ended.Int(0), 150);
}

// A batch the database refuses stays queued and is written once it can be;
// what still cannot be written at the end is said, not silently dropped.
TEST(Directory, HistoryTheDatabaseRefusesIsTriedAgain) {
    TempFolder folder;
    const std::string path = folder.File("refusing.db");
    std::mutex mutex;
    std::vector<std::string> log;
    // The log callback may run on a thread other than the test's, so the log is read and written
    // under the same mutex.
    const auto logged = [&](const std::string& part) {
        std::lock_guard lock(mutex);
        return std::any_of(log.begin(), log.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    };
    {
        SqliteDirectory directory({path, [&](const std::string& line) {
                                       std::lock_guard lock(mutex);
                                       log.push_back(line);
                                   }});
        // A second connection adds a trigger that aborts every insert into calls while blocker
        // holds a row.
        sql::Database admin(path);
        admin.Exec(
            "CREATE TABLE blocker (x); INSERT INTO blocker VALUES (1);"
            "CREATE TRIGGER refuse BEFORE INSERT ON calls WHEN (SELECT count(*) FROM blocker) > 0"
            " BEGIN SELECT RAISE(ABORT, 'disk says no'); END;");
        directory.AddCall(Call(1'700'000'000, "1"));
        directory.AddCall(Call(1'700'000'001, "2"));
        EXPECT_TRUE(directory.RecentCalls("2001", 5).empty());  // the read waited 2 s in vain
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Waits up to 30 s for the first failed write to be logged.
        while (!logged("not written yet") && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(logged("history: not written yet: running a statement: disk says no"));
        admin.Exec("DELETE FROM blocker");
        // The next try comes within a second; a busy machine may take longer.
        auto calls = directory.RecentCalls("2001", 5);
        // Polls until both calls appear, within the same 30 s limit.
        while (calls.size() < 2 && std::chrono::steady_clock::now() < limit) {
            calls = directory.RecentCalls("2001", 5);
        }
        ASSERT_EQ(calls.size(), 2u);
        // Newest first, so call 2 comes before call 1.
        EXPECT_EQ(calls[0].numero, "2");

        // With the block back, call 3 cannot be written before the destructor runs, so it is
        // reported as lost.
        admin.Exec("INSERT INTO blocker VALUES (1)");
        directory.AddCall(Call(1'700'000'002, "3"));
    }
    // Only call 3 is lost; calls 1 and 2 were written earlier.
    EXPECT_TRUE(logged("history: 1 records could not be written and are lost"));
}

// The admin command works on its own connection while the server runs; the
// server's next read sees each change whole.
TEST(Directory, ARunningDirectorySeesEachAdminChange) {
    TempFolder folder;
    const std::string path = folder.File("live.db");
    SqliteDirectory directory(At(path));
    sql::Database admin_db = OpenDirectoryDatabase(path);
    Provisioning admin(admin_db);

    // Each of these reads sees the admin connection's latest change at once.
    EXPECT_FALSE(directory.FindAgent("1001"));
    admin.AddAgent({"1001", "Ana", {"suporte"}}, HashPassword("1234"));
    EXPECT_EQ(directory.FindAgent("1001")->name, "Ana");
    EXPECT_TRUE(directory.CheckPassword("1001", "1234"));
    admin.SetQueues("1001", {"vendas", "suporte"});
    // Queues come back in the order given, not sorted.
    EXPECT_EQ(directory.FindAgent("1001")->queues, (std::vector<std::string>{"vendas", "suporte"}));
    admin.SetPassword("1001", HashPassword("nova"));
    EXPECT_FALSE(directory.CheckPassword("1001", "1234"));
    EXPECT_TRUE(directory.CheckPassword("1001", "nova"));
    admin.AddPause({7, "Treinamento"});
    EXPECT_EQ(directory.PauseReasons().size(), 1u);
    admin.RemoveAgent("1001");
    EXPECT_FALSE(directory.FindAgent("1001"));
    // A removed agent's password no longer passes either.
    EXPECT_FALSE(directory.CheckPassword("1001", "nova"));
}

// A server writing history and reading people, and an administrator adding
// agents on another connection, at once: neither fails, nothing is lost.
TEST(Directory, ServerAndAdminAtOnceLoseNothing) {
    TempFolder folder;
    const std::string path = folder.File("busy.db");
    // One hash is reused for all 100 agents.
    const std::string hash = HashPassword("1234");
    std::atomic<bool> admin_done = false;
    {
        SqliteDirectory directory(At(path));
        std::thread admin([&] {
            sql::Database db = OpenDirectoryDatabase(path);
            Provisioning p(db);
            for (int i = 0; i < 100; ++i) {
                p.AddAgent({std::to_string(5000 + i), "Agente", {"suporte"}}, hash);
            }
            admin_done = true;
        });
        int calls = 0;
        // At least 300 calls, and the loop keeps going until the admin thread finishes, so the two
        // connections overlap.
        while (!admin_done || calls < 300) {
            directory.AddCall(Call(1'700'000'000 + calls, std::to_string(calls)));
            ++calls;
            directory.FindAgent("5000");
            if (calls % 50 == 0) directory.RecentCalls("2001", 5);
        }
        // The join and the directory's destructor both come before counting, so every queued call
        // has been written.
        admin.join();
    }
    sql::Database db(path);
    auto agents = db.Prepare("SELECT count(*) FROM agents");
    agents.Step();
    EXPECT_EQ(agents.Int(0), 100);
    auto calls = db.Prepare("SELECT count(*), count(DISTINCT numero) FROM calls");
    calls.Step();
    EXPECT_GE(calls.Int(0), 300);
    // Every numero is distinct, so equal counts mean no call was written twice, and at least 300
    // means none was lost.
    EXPECT_EQ(calls.Int(0), calls.Int(1));
}

TEST(Directory, PasswordsAreCheckedAgainstTheStoredHash) {
    TempFolder folder;
    const std::string path = folder.File("passwords.db");
    testing::ProvisionCentre(path);
    SqliteDirectory directory(At(path));
    EXPECT_TRUE(directory.CheckPassword("1001", "1234"));
    EXPECT_TRUE(directory.CheckPassword("1002", "s3nh@+x"));
    EXPECT_FALSE(directory.CheckPassword("1001", "12345"));
    EXPECT_FALSE(directory.CheckPassword("1001", ""));
    EXPECT_FALSE(directory.CheckPassword("1002", "1234"));
    EXPECT_FALSE(directory.CheckPassword("9999", "1234"));  // no such agent
    sql::Database db(path);
    auto stored = db.Prepare("SELECT password_hash FROM agents WHERE code = '1001'");
    ASSERT_TRUE(stored.Step());
    // The stored value is a yescrypt hash, not the password.
    EXPECT_TRUE(stored.Text(0).starts_with("$y$")) << stored.Text(0);
}

}  // namespace
}  // namespace daduzo::server
