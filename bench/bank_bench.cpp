// The first Setup of a process, which finds the wave table bank compiled in,
// timed once (it happens once per process; run the program several times
// for a spread). For scale, the literal build (one
// std::sin/std::cos per term) that the table generator runs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>

#include "engine/voice_state.h"
#include "test_support/reference_machine.h"

namespace {

void BankBuildLiteral(benchmark::State& state) {
  int16_t bank[tobrin::reference::kReferenceBankSize];
  for (auto _ : state) {
    tobrin::reference::BuildReferenceBank(bank);
    benchmark::DoNotOptimize(bank);
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(BankBuildLiteral)->Name("BankBuild/literal")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  tobrin::VoiceState voice;
  tobrin::ConstructVoice(voice);
  const auto start = std::chrono::steady_clock::now();
  tobrin::SetupVoice(voice);
  const std::chrono::duration<double, std::micro> firstSetup = std::chrono::steady_clock::now() - start;
  std::printf("first Setup of the process (the bank is compiled in): %.3f us\n", firstSetup.count());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
