// What one web-service request costs the thread that makes it: encoding the
// URL, and a whole GET on loopback (connect, request, answer, close, log).
#include <benchmark/benchmark.h>

#include "support/manual_event_loop.h"
#include "support/recording_http_server.h"
#include "support/recording_views.h"
#include "webservice/http_get.h"
#include "webservice/url_encoder.h"

namespace daduzo {
namespace {

const WebRequest kLogin{"http://srv/phpagi20/zerovEvivEderu/loginAgenteCTI.php",
                        {{"filas", "vendas|suporte|cobrança"},
                         {"agente", "1001"},
                         {"senha", "s3&gr=d0"},
                         {"ramal", "2001"},
                         {"canal", "local/1001@agentes-dial"}}};

void BM_EncodeRequest(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(EncodeRequest(kLogin));
}
BENCHMARK(BM_EncodeRequest);

void BM_HttpGetLoopback(benchmark::State& state) {
    testing::RecordingHttpServer server;
    server.Answer("/x.php", testing::HttpReply::Ok(std::string(state.range(0), 'a')));
    CurlWebTransport transport;
    for (auto _ : state) {
        benchmark::DoNotOptimize(transport.Fetch({server.Url("/x.php"), {{"ramal", "1001"}}}));
    }
}
BENCHMARK(BM_HttpGetLoopback)->Arg(64)->Arg(64 * 1024)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace daduzo

BENCHMARK_MAIN();
