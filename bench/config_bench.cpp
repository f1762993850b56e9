// Start-up cost of reading config.ini: key derivation, deciphering, parsing.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/cipher.h"
#include "core/config_file.h"

namespace {

// Derives the key from the same fixed input on every iteration.
void BM_GeraChave(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(daduzo::GeraChave("kmp#$%580", 16));
}
BENCHMARK(BM_GeraChave);

void BM_DecifraTexto(benchmark::State& state) {
    const daduzo::Key16 key = daduzo::DefaultKey();
    // Enciphering happens once, outside the loop, so only deciphering is timed.
    const std::string stored = daduzo::EncifraTexto("um-segredo-de-ami", key);
    for (auto _ : state) benchmark::DoNotOptimize(daduzo::DecifraTexto(stored, key));
}
BENCHMARK(BM_DecifraTexto);

void BM_ReadConfigText(benchmark::State& state) {
    const daduzo::Key16 key = daduzo::DefaultKey();
    // The file's text is built once, with both credentials enciphered under the default key.
    const std::string bytes =
        "Ramal:=2001\r\nCanal:=SIP/2001\r\nServ:=10.0.0.5\r\nOnTop:=S\r\n"
        "OnLog:=N\r\nWeb:=http://crm/?n=%bina%&f=%fila%\r\n"
        "Versao:=Daduzo 2.0.0\r\nUserSrv:=" +
        daduzo::EncifraTexto("ami", key) + "\r\nPassSrv:=" + daduzo::EncifraTexto("segredo", key) +
        "\r\nWebDac:=10|http://dac10/?n=%bina%\r\n";
    for (auto _ : state) {
        // A fresh AgentState on every pass keeps fields applied in one iteration from carrying
        // into the next.
        daduzo::AgentState agent;
        daduzo::ApplyConfigLines(daduzo::DecodeConfigText(bytes), agent);
        benchmark::DoNotOptimize(agent);
    }
}
BENCHMARK(BM_ReadConfigText);

}  // namespace

BENCHMARK_MAIN();
