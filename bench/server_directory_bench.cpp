// daduzo-server's people half, per request: the directory reads that the
// status answer makes (asked of SQLite every time, so that an admin change is
// seen at once), what a cache check would cost instead (PRAGMA
// data_version), the whole status answer in-process and over HTTP, the
// recent-calls list, and the password hash and check.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <filesystem>
#include <string>

#include "server/password_hash.h"
#include "server/provisioning.h"
#include "server/schema.h"
#include "server/server_scripts.h"
#include "server/sqlite_directory.h"
#include "server/web_front.h"
#include "support/fake_telephony.h"

namespace {

using namespace daduzo::server;

// A centre of 1,000 agents with two queues each, ten pause reasons and
// 100,000 calls, made once per run.
const std::string& CentreFile() {
    static const std::string path = [] {
        const std::string p = std::string(DADUZO_BENCH_DATA) + "/server_bench.db";
        std::filesystem::remove(p);
        std::filesystem::remove(p + "-wal");
        std::filesystem::remove(p + "-shm");
        sql::Database db = OpenDirectoryDatabase(p);
        Provisioning admin(db);
        const std::string hash = HashPassword("1234");
        ImportPlan plan;
        for (int i = 0; i < 1000; ++i) {
            plan.agents.push_back(
                {i, {std::to_string(1000 + i), "Agente", {"suporte", "vendas"}}, hash});
        }
        for (int i = 1; i <= 10; ++i) plan.pauses.push_back({i, {i, "Pausa " + std::to_string(i)}});
        admin.Apply(plan);
        SqliteDirectory directory({p, {}});
        for (int i = 0; i < 100'000; ++i) {
            directory.AddCall({std::to_string(2000 + i % 1000), std::to_string(1000 + i % 1000),
                               1'700'000'000 + i, 60, "40043001", "suporte", "11987654321"});
        }
        return p;
    }();
    return path;
}

void BM_FindAgent(benchmark::State& st) {
    SqliteDirectory directory({CentreFile(), {}});
    for (auto _ : st) benchmark::DoNotOptimize(directory.FindAgent("1500"));
}
BENCHMARK(BM_FindAgent);

void BM_PauseReasons(benchmark::State& st) {
    SqliteDirectory directory({CentreFile(), {}});
    for (auto _ : st) benchmark::DoNotOptimize(directory.PauseReasons());
}
BENCHMARK(BM_PauseReasons);

// What a cache would have to ask before each use instead of reading.
void BM_DataVersionCheck(benchmark::State& st) {
    sql::Database db = OpenDirectoryDatabase(CentreFile());
    sql::Statement version = db.Prepare("PRAGMA data_version");
    for (auto _ : st) {
        sql::Use q(version);
        q->Step();
        benchmark::DoNotOptimize(q->Int(0));
    }
}
BENCHMARK(BM_DataVersionCheck);

void BM_RecentCalls(benchmark::State& st) {
    SqliteDirectory directory({CentreFile(), {}});
    for (auto _ : st) benchmark::DoNotOptimize(directory.RecentCalls("2500", 50));
}
BENCHMARK(BM_RecentCalls);

daduzo::testing::FakeTelephony& Telephony() {
    static daduzo::testing::FakeTelephony telephony;
    ExtensionView v;
    v.agente = "1500";
    v.logged_in = true;
    v.paused = true;
    v.pause_reason = "Pausa 7";
    v.queues = {"suporte", "vendas"};
    v.call = CallView{"11987654321", "suporte", false, false, 1'700'000'000, "40043001", ""};
    telephony.SetExtension("2500", v);
    return telephony;
}

void BM_StatusAnswer(benchmark::State& st) {
    SqliteDirectory directory({CentreFile(), {}});
    ServerScripts scripts({Telephony(), directory, [] { return std::int64_t{1'700'000'060}; }});
    for (auto _ : st) benchmark::DoNotOptimize(scripts.GetAtendInfo("2500"));
}
BENCHMARK(BM_StatusAnswer);

// As the desk asks: a new connection per request, over loopback.
void BM_StatusAnswerOverHttp(benchmark::State& st) {
    SqliteDirectory directory({CentreFile(), {}});
    ServerScripts scripts({Telephony(), directory, [] { return std::int64_t{1'700'000'060}; }});
    WebFront front({scripts, AllowList::Loopback(), {}});
    front.Start("127.0.0.1", 0);
    const std::string path = "/phpagi20/zerovEvivEderu/cxGetAtendInfo.php?ramal=2500";
    for (auto _ : st) {
        httplib::Client http("127.0.0.1", front.port());
        const auto res = http.Get(path.c_str());
        if (!res || res->status != 200) st.SkipWithError("no answer");
    }
}
BENCHMARK(BM_StatusAnswerOverHttp)->UseRealTime();

// A wrong password and an unknown agent should cost the same.
void BM_CheckPassword(benchmark::State& st) {
    SqliteDirectory directory({CentreFile(), {}});
    const std::string code = st.range(0) ? "1500" : "9999";
    directory.CheckPassword(code, "wrong");  // the decoy hash is made once
    for (auto _ : st) benchmark::DoNotOptimize(directory.CheckPassword(code, "wrong"));
}
BENCHMARK(BM_CheckPassword)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_HashPassword(benchmark::State& st) {
    for (auto _ : st) benchmark::DoNotOptimize(HashPassword("s3nh@+x"));
}
BENCHMARK(BM_HashPassword)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
