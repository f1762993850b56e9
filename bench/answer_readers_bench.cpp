// The web-service answer readers: one status refresh answer, and JSON call
// lists of growing length (the refresh runs after every relevant AMI event,
// the call list each time its window opens).
#include <benchmark/benchmark.h>

#include <string>

#include "core/agent_state.h"
#include "webservice/json_answer.h"
#include "webservice/status_answer.h"

namespace {

constexpr const char* kStatusAnswer =
    "login!Logado\r\nmembername!Maria Silva!Agent/1001\r\npausa!N!!\r\n"
    "tipo_atendimento!1\r\nbina!11987654321!Vendas SP\r\nbinadac!7\r\nbinatime!15\r\n"
    "consulta!\r\nlistafila!vendas|suporte|cobranca|\r\n";

void BM_ApplyStatusAnswer(benchmark::State& st) {
    daduzo::AgentState state;
    for (auto _ : st) {
        daduzo::ApplyStatusAnswer(kStatusAnswer, state);
        benchmark::DoNotOptimize(state.Bina);
    }
}
BENCHMARK(BM_ApplyStatusAnswer);

std::string CallList(int rows) {
    std::string s = "[";
    for (int i = 0; i < rows; ++i) {
        if (i > 0) s += ',';
        s += R"({"hora":"2026-03-02 09:)" + std::to_string(10 + i % 50) + R"(:00","dur":)" +
             std::to_string(i * 7) + R"(,"tipo":"entrada","fila":"Vendas SP","numero":"11987654)" +
             std::to_string(100 + i % 900) + "\"}";
    }
    return s + "]";
}

void BM_ReadJsonList(benchmark::State& st) {
    const std::string answer = CallList(static_cast<int>(st.range(0)));
    for (auto _ : st) benchmark::DoNotOptimize(daduzo::ReadJsonList(answer));
    st.SetItemsProcessed(st.iterations() * st.range(0));
    st.SetBytesProcessed(st.iterations() * static_cast<int64_t>(answer.size()));
}
BENCHMARK(BM_ReadJsonList)->Arg(10)->Arg(100)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
