// Render throughput of the engine and of the literal model as WebAssembly
// under Node: the cases of bench/render_bench.cpp, timed with a plain loop
// (Google Benchmark is not built for WebAssembly). Each case plays each
// voice in `--runs` timed batches, alternating engine and literal; the
// ratio table comes twice, from the best and from the median batch.
//
//   node tobrin_render_bench_node.js [--runs=N] [--calls=N] [--case=TEXT]
//
// --case=TEXT times only the cases whose name contains TEXT.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/ratio_table.h"
#include "bench/render_sounds.h"

namespace {

using tobrin::bench::kCallSize;
using tobrin::bench::SoundPlayer;

// Keeps the rendered samples observable, so that no render is left out.
volatile float g_sink = 0.0f;

// Seconds per rendered sample of one batch of `calls` calls.
template <class Voice>
double TimeBatch(SoundPlayer<Voice>& player, int calls) {
  float buffer[kCallSize];
  const int64_t before = player.samples;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i) {
    player.Call(buffer);
    g_sink = g_sink + buffer[i % kCallSize];
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  const int64_t rendered = player.samples - before;
  return rendered > 0 ? elapsed.count() / static_cast<double>(rendered) : 0.0;
}

struct Measures {
  double best;
  double median;
};

Measures Summarise(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return {times.front(), times[times.size() / 2]};
}

int ParseCount(const char* arg, const char* prefix, int fallback) {
  const std::size_t length = std::strlen(prefix);
  if (std::strncmp(arg, prefix, length) != 0) return fallback;
  const int value = std::atoi(arg + length);
  return value > 0 ? value : fallback;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 15;
  int calls = 2000;  // 512000 samples per batch
  std::string caseFilter;
  for (int i = 1; i < argc; ++i) {
    const int before = runs + calls;
    runs = ParseCount(argv[i], "--runs=", runs);
    calls = ParseCount(argv[i], "--calls=", calls);
    if (std::strncmp(argv[i], "--case=", 7) == 0) {
      caseFilter = argv[i] + 7;
    } else if (runs + calls == before) {
      std::fprintf(stderr, "unknown argument %s (known: --runs=N --calls=N --case=TEXT)\n", argv[i]);
      return 1;
    }
  }
  std::map<std::string, double> engineBest, literalBest, engineMedian, literalMedian;
  std::printf("%-28s %12s %12s %12s %12s   (ns per sample, %d batches of %d samples)\n", "case", "engine best",
              "engine med", "literal best", "literal med", runs, calls * kCallSize);
  for (const auto& renderCase : tobrin::bench::kRenderCases) {
    if (std::string(renderCase.name).find(caseFilter) == std::string::npos) continue;
    SoundPlayer<tobrin::bench::EngineVoice> engine(*renderCase.sound);
    SoundPlayer<tobrin::bench::LiteralVoice> literal(*renderCase.sound);
    TimeBatch(engine, calls);  // warm-up: compiled code, caches
    TimeBatch(literal, calls);
    std::vector<double> engineTimes, literalTimes;
    for (int run = 0; run < runs; ++run) {
      engineTimes.push_back(TimeBatch(engine, calls));
      literalTimes.push_back(TimeBatch(literal, calls));
    }
    const Measures e = Summarise(engineTimes);
    const Measures l = Summarise(literalTimes);
    std::printf("%-28s %12.4g %12.4g %12.4g %12.4g\n", renderCase.name, e.best * 1e9, e.median * 1e9, l.best * 1e9,
                l.median * 1e9);
    engineBest[renderCase.name] = e.best;
    literalBest[renderCase.name] = l.best;
    engineMedian[renderCase.name] = e.median;
    literalMedian[renderCase.name] = l.median;
  }
  std::printf("\nbest batch:");
  tobrin::bench::PrintRatioTable(engineBest, literalBest, 1e9, "ns per sample");
  std::printf("\nmedian batch:");
  tobrin::bench::PrintRatioTable(engineMedian, literalMedian, 1e9, "ns per sample");
  return 0;
}
