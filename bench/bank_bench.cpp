// The wave table bank build that the first Setup runs, against the literal
// build (one std::sin/std::cos per term). Before the benchmarks, the real
// first Setup of this process is timed once, since it happens only once.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>

#include "bench/ratio_reporter.h"
#include "engine/voice_state.h"
#include "engine/wavetable_bank.h"
#include "test_support/reference_machine.h"

namespace {

void BankBuildEngine(benchmark::State& state) {
  int16_t bank[tobrin::kBankSize];
  for (auto _ : state) {
    tobrin::BuildBank(bank);
    benchmark::DoNotOptimize(bank);
    benchmark::ClobberMemory();
  }
}

void BankBuildEngineBaseline(benchmark::State& state) {
  int16_t bank[tobrin::kBankSize];
  for (auto _ : state) {
    tobrin::BuildBank(bank, tobrin::BankInstructions::Baseline);
    benchmark::DoNotOptimize(bank);
    benchmark::ClobberMemory();
  }
}

void BankBuildLiteral(benchmark::State& state) {
  int16_t bank[tobrin::reference::kReferenceBankSize];
  for (auto _ : state) {
    tobrin::reference::BuildReferenceBank(bank);
    benchmark::DoNotOptimize(bank);
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(BankBuildEngine)->Name("BankBuild/engine")->Unit(benchmark::kMillisecond);
BENCHMARK(BankBuildEngineBaseline)->Name("BankBuildBaseline/engine")->Unit(benchmark::kMillisecond);
BENCHMARK(BankBuildLiteral)->Name("BankBuild/literal")->Unit(benchmark::kMillisecond);
BENCHMARK(BankBuildLiteral)->Name("BankBuildBaseline/literal")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  tobrin::VoiceState voice;
  tobrin::ConstructVoice(voice);
  const auto start = std::chrono::steady_clock::now();
  tobrin::SetupVoice(voice);
  const std::chrono::duration<double, std::milli> firstSetup = std::chrono::steady_clock::now() - start;
  std::printf("first Setup of the process (builds the bank): %.3f ms\n", firstSetup.count());
  // Bank builds are registered in milliseconds.
  return tobrin::bench::RunWithRatios(argc, argv, "", 1.0, "ms per build");
}
