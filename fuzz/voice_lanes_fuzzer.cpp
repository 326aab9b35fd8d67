// Differential fuzzing of RenderVoices against RenderVoice: a program of
// operations on up to 24 voices (notes at any volume, raw parameter values,
// halts, Setup, calls of 0 to 4096 samples) is played twice, on voices
// rendered together and on copies rendered one by one, and after every call
// the results, every sample's bits (and nothing past the call) and every
// voice field must agree. The program's first byte picks the lane path:
// the baseline, what the processor has, AVX2 without AVX-512, or the
// eight-lane loops in plain doubles.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/cpu_features.h"
#include "engine/engine.h"
#include "engine/voice_state.h"
#include "fuzz/module_ops.h"
#include "params/parameter_block.h"
#include "params/parameter_table.h"

namespace {

constexpr int kMaxVoices = 24;
constexpr int32_t kMaxCall = 4096;
constexpr int32_t kGuardSamples = 16;
constexpr int64_t kVoiceSampleBudget = int64_t{1} << 19;
constexpr int kOperationBudget = 2048;

tobrin::VoiceState gTogether[kMaxVoices];
tobrin::VoiceState gAlone[kMaxVoices];
float gTogetherOut[kMaxVoices][kMaxCall + kGuardSamples];
float gAloneOut[kMaxVoices][kMaxCall + kGuardSamples];

void Fail(const char* what, int voice) {
  std::fprintf(stderr, "voice lanes fuzzer: %s (voice %d)\n", what, voice);
  std::abort();
}

// Every parameter at its default: the voices' start.
tobrin::ParameterBlock Defaults() {
  tobrin::ParameterBlock block{};
  tobrin::ClearParameterBlock(block);
  for (std::size_t i = 1; i < tobrin::kParameterCount; ++i)
    tobrin::WriteParameter(block, i, static_cast<uint32_t>(tobrin::kParameters[i].defaultValue));
  return block;
}

void Apply(int v, const tobrin::ParameterBlock& block) {
  tobrin::ApplyParameters(gTogether[v], block);
  tobrin::ApplyParameters(gAlone[v], block);
}

void Compare(int voices, int32_t count) {
  tobrin::VoiceState* pointers[kMaxVoices];
  float* buffers[kMaxVoices];
  bool rendered[kMaxVoices];
  for (int v = 0; v < voices; ++v) {
    pointers[v] = &gTogether[v];
    buffers[v] = gTogetherOut[v];
    for (int32_t n = 0; n < count + kGuardSamples; ++n) gTogetherOut[v][n] = gAloneOut[v][n] = -7.0f;
  }
  tobrin::RenderVoices(pointers, buffers, voices, count, rendered);
  constexpr std::size_t kNumbers = offsetof(tobrin::VoiceState, playing) + sizeof(int32_t);
  for (int v = 0; v < voices; ++v) {
    const bool alone = tobrin::RenderVoice(gAlone[v], gAloneOut[v], count);
    if (rendered[v] != alone) Fail("results differ", v);
    const auto bytes = static_cast<std::size_t>(count + kGuardSamples) * sizeof(float);
    if (std::memcmp(gTogetherOut[v], gAloneOut[v], bytes) != 0) Fail("samples differ", v);
    if (std::memcmp(&gTogether[v], &gAlone[v], kNumbers) != 0) Fail("voice fields differ", v);
    if (gTogether[v].osc2Table != gAlone[v].osc2Table || gTogether[v].sineTable != gAlone[v].sineTable)
      Fail("table references differ", v);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  tobrin_fuzz::OpReader in(data, size);
  const int path = in.Byte() % 4;
  tobrin::AllowRenderAvx2ForTesting(path != 0);
  tobrin::AllowRenderAvx512ForTesting(path != 2);
  tobrin::UsePlainEightLanesForTesting(path == 3);
  const int voices = 1 + in.Byte() % kMaxVoices;
  const tobrin::ParameterBlock defaults = Defaults();
  for (int v = 0; v < voices; ++v) {
    tobrin::ConstructVoice(gTogether[v]);
    tobrin::SetupVoice(gTogether[v]);
    gAlone[v] = gTogether[v];
    Apply(v, defaults);
  }
  int64_t voiceSamplesLeft = kVoiceSampleBudget;
  for (int operation = 0; operation < kOperationBudget && !in.AtEnd(); ++operation) {
    const uint8_t op = in.Byte();
    const int v = in.Byte() % voices;
    tobrin::ParameterBlock block{};
    tobrin::ClearParameterBlock(block);
    switch (op % 8) {
      case 0:  // a note
      case 1:
        tobrin::WriteParameter(block, tobrin::kTriggerIndex, 1u + in.Byte() % 255u);
        Apply(v, block);
        break;
      case 2:  // one parameter, any raw value, sometimes with a note
      case 3: {
        const std::size_t index = in.Byte() % tobrin::kParameterCount;
        tobrin::WriteParameter(block, index, in.Word());
        if ((op & 0x80) != 0) tobrin::WriteParameter(block, tobrin::kTriggerIndex, 1u + in.Byte() % 255u);
        Apply(v, block);
        break;
      }
      case 4:
        tobrin::HaltVoice(gTogether[v]);
        tobrin::HaltVoice(gAlone[v]);
        break;
      case 5:
        tobrin::SetupVoice(gTogether[v]);
        tobrin::SetupVoice(gAlone[v]);
        break;
      default: {  // a call of every voice
        const int32_t count = static_cast<int32_t>(in.Word() % (kMaxCall + 1));
        if (voiceSamplesLeft < int64_t{count} * voices) break;
        voiceSamplesLeft -= int64_t{count} * voices;
        Compare(voices, count);
        break;
      }
    }
  }
  return 0;
}
