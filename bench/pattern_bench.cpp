// A 300-second pattern render through the module, as the tobrin tool does
// it: one kick voice sounding on every beat, alone and with 63 silent
// voices (64 in all). "engine" is the document library's sequencer (empty
// blocks not applied, silent voices not rendered), "literal" the plain
// tracker host (every block applied on every tick, every voice rendered in
// every call). Both give the same samples; the silent voices should cost at
// most as much again as the sounding voice alone. Measured: real time per
// render, one render per iteration.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "cli/module_voice.h"
#include "cli/pattern_player.h"
#include "machine_host/machine_host.h"
#include "params/machine_rate.h"
#include "test_support/literal_sequencer.h"

namespace {

using namespace tobrin::cli;

constexpr int64_t kSamples = 300 * int64_t{tobrin::kMachineRate};

class NullSink final : public SampleSink {
 public:
  bool Write(const float* samples, int32_t count) override {
    benchmark::DoNotOptimize(samples);
    written += count;
    return true;
  }
  int64_t written = 0;
};

struct Prepared {
  std::shared_ptr<tobrin::machine_host::Module> module;
  Pattern pattern;
  ResolvedPattern resolved;
};

std::unique_ptr<Prepared> Prepare(int silentVoices) {
  auto p = std::make_unique<Prepared>();
  p->module = tobrin::machine_host::Module::Load(TOBRIN_MODULE_PATH);
  std::string text = "tobrin-pattern 1\ntempo 120\nlength 16\nloop 160\nvoice kick\n";
  for (int v = 0; v < silentVoices; ++v) text += "voice s" + std::to_string(v) + " F1=" + std::to_string(100 + v) + "\n";
  text += "0 kick x\n4 kick x\n8 kick 100\n12 kick x\n";
  Parsed<Pattern> parsed = ParsePattern(text, "bench");
  p->pattern = parsed.Value();
  const ParameterList parameters = ModuleParameters(*p->module);
  p->resolved.pattern = &p->pattern;
  for (const PatternVoice& voice : p->pattern.voices) {
    ParameterValues values = DefaultValues(parameters);
    for (const Setting& s : voice.settings) values[static_cast<std::size_t>(ResolveSetting(parameters, s, "bench").Value().index)] = s.value;
    p->resolved.voiceValues.push_back(values);
  }
  for (std::size_t r = 0; r < p->pattern.rows.size(); ++r) p->resolved.rowSettings.emplace_back();
  return p;
}

void Streamed(benchmark::State& state, int silentVoices) {
  const auto p = Prepare(silentVoices);
  for (auto _ : state) {
    NullSink sink;
    StreamPatternOnModule(*p->module, p->resolved, SequenceLength{kSamples, false}, sink);
    if (sink.written != kSamples) state.SkipWithError("the render did not reach 300 s");
  }
}

void Literal(benchmark::State& state, int silentVoices) {
  const auto p = Prepare(silentVoices);
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::unique_ptr<tobrin::machine_host::Instance>> instances;
    std::vector<InstanceVoice> voices;
    voices.reserve(p->resolved.voiceValues.size());
    for (const ParameterValues& values : p->resolved.voiceValues) {
      instances.push_back(p->module->CreateInstance());
      tobrin::machine_host::Instance& instance = *instances.back();
      instance.Setup();
      instance.ClearBlock();
      WriteValues(instance, values);
      instance.ApplyParameters();
      instance.ClearBlock();
      voices.emplace_back(instance);
    }
    std::vector<SequencedVoice*> pointers;
    for (InstanceVoice& v : voices) pointers.push_back(&v);
    state.ResumeTiming();
    const std::vector<float> mix = LiteralSequence(p->resolved, pointers, p->module->FindParameter("Trigger"), kSamples);
    if (static_cast<int64_t>(mix.size()) != kSamples) state.SkipWithError("the render did not reach 300 s");
  }
}

BENCHMARK_CAPTURE(Streamed, 0, 0)->Name("sounding_voice_alone/engine")->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);
BENCHMARK_CAPTURE(Literal, 0, 0)->Name("sounding_voice_alone/literal")->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);
BENCHMARK_CAPTURE(Streamed, 63, 63)->Name("with_63_silent_voices/engine")->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);
BENCHMARK_CAPTURE(Literal, 63, 63)->Name("with_63_silent_voices/literal")->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);

}  // namespace

int main(int argc, char** argv) { return tobrin::bench::RunWithRatios(argc, argv, "", 1.0, "ms per render"); }
