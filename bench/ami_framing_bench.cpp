// Throughput of the AMI event stream: framing plus rules, log mode off, fed in
// blocks as the socket delivers them. The stream comes from gen_ami_stream.py
// (call-centre traffic, about 400 bytes an event, fixed seed), generated on
// first use into the build directory.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ami/ami_event_stream.h"
#include "core/text.h"
#include "generated_stream.h"
#include "support/ami_reference.h"

namespace daduzo {
namespace {

// Events of about 400 bytes, about 10 MB in all.
const std::string& EventStream() {
    static const std::string s = bench::Generate({"--count", "25000"}, "ami_events_10MB.ami");
    return s;
}

// Sixteen single messages of 1 MiB each (command output).
const std::string& BigMessageStream() {
    static const std::string s =
        bench::Generate({"--count", "16", "--big-message-bytes", "1048576"}, "ami_big_16x1MiB.ami");
    return s;
}

class NullService : public StatusService {
  public:
    void GetAtendInfo(const std::string&) override {}
    void GetPendencia() override {}
    bool AtendInfoPending() const override { return false; }
    bool PendenciaPending() const override { return false; }
};

AgentState BenchState() {
    AgentState state;
    state.Ramal = "2001";  // an agent of the generated call centre
    state.CodAgente = "7001";
    state.Canal = "PJSIP/2001";
    return state;
}

std::int64_t MessagesIn(const std::string& stream) {
    std::int64_t n = 0;
    AmiFramer counter;
    counter.Feed(stream, [&](std::string_view) { ++n; });
    return n;
}

void ReportCounters(benchmark::State& bench, const std::string& stream, int repeat) {
    const auto passes = static_cast<double>(repeat) * static_cast<double>(bench.iterations());
    const double messages = static_cast<double>(MessagesIn(stream)) * passes;
    bench.SetBytesProcessed(static_cast<std::int64_t>(static_cast<double>(stream.size()) * passes));
    bench.counters["events/s"] = benchmark::Counter(messages, benchmark::Counter::kIsRate);
    bench.counters["sec/event"] =
        benchmark::Counter(messages, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The program's path: framing, rules and their actions, in blocks of range(0)
// bytes, `repeat` times over the stream.
void FeedStream(benchmark::State& bench, const std::string& stream, int repeat) {
    const auto block = static_cast<std::size_t>(bench.range(0));
    AgentState state = BenchState();
    SystemClock clock;
    ActivityLog log(state, clock);
    NullService service;
    for (auto _ : bench) {
        AmiFramer framer;
        AmiRules rules;
        const AmiEventTargets targets{state, log, clock, &service};
        for (int r = 0; r < repeat; ++r) {
            for (std::size_t at = 0; at < stream.size(); at += block) {
                HandleAmiBlock(framer, rules, targets, std::string_view(stream).substr(at, block));
            }
        }
        benchmark::DoNotOptimize(state.AtualizaPendente);
    }
    ReportCounters(bench, stream, repeat);
}

// Framing alone, to see how the cost splits.
void FrameOnly(benchmark::State& bench, const std::string& stream) {
    const auto block = static_cast<std::size_t>(bench.range(0));
    for (auto _ : bench) {
        AmiFramer framer;
        std::size_t total = 0;
        for (std::size_t at = 0; at < stream.size(); at += block) {
            framer.Feed(std::string_view(stream).substr(at, block),
                        [&](std::string_view m) { total += m.size(); });
        }
        benchmark::DoNotOptimize(total);
    }
    ReportCounters(bench, stream, 1);
}

// For comparison: the framing and rules written plainly (mark the whole
// buffer, erase each message from its front, lower the message and search
// each needle).
void PlainReference(benchmark::State& bench, const std::string& stream) {
    const auto block = static_cast<std::size_t>(bench.range(0));
    const AgentState s = BenchState();
    for (auto _ : bench) {
        std::string buffer;
        int refreshes = 0;
        for (std::size_t at = 0; at < stream.size(); at += block) {
            for (const std::string& message :
                 testing::ReferenceFeed(std::string_view(stream).substr(at, block), buffer)) {
                const int rule = testing::ReferenceRule(message, s);
                if (rule >= 1 && rule <= 10) ++refreshes;
            }
        }
        benchmark::DoNotOptimize(refreshes);
    }
    ReportCounters(bench, stream, 1);
}

void BM_Events10MB(benchmark::State& s) {
    FeedStream(s, EventStream(), 1);
}
void BM_Events1GB(benchmark::State& s) {
    FeedStream(s, EventStream(), 100);
}
void BM_BigMessages(benchmark::State& s) {
    FeedStream(s, BigMessageStream(), 1);
}
void BM_FramingOnly10MB(benchmark::State& s) {
    FrameOnly(s, EventStream());
}
void BM_PlainReference10MB(benchmark::State& s) {
    PlainReference(s, EventStream());
}

BENCHMARK(BM_Events10MB)
    ->ArgName("block")
    ->Arg(4096)
    ->Arg(65536)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Events1GB)->ArgName("block")->Arg(65536)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BigMessages)
    ->ArgName("block")
    ->Arg(4096)
    ->Arg(65536)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FramingOnly10MB)->ArgName("block")->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReference10MB)
    ->ArgName("block")
    ->Arg(4096)
    ->Arg(65536)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace daduzo

BENCHMARK_MAIN();
