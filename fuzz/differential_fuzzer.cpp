// Differential fuzzing of the voice engine against the literal reference
// model (tobrin::test_support): the same programs as the module fuzzer
// (module_ops.h) drive two module instances and two reference machines
// side by side, and every Render must agree with the model in its result
// and in every sample's bits. ValueText and the default slots do not touch
// the sound; their operands are read and skipped. The model takes the
// engine's arcsine, so where MPFR is at hand every note start's phase is
// checked against it too: asin rounded to the nearest double, then to float.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz/module_ops.h"
#include "params/parameter_block.h"
#include "params/parameter_table.h"
#include "module/percussion_machine.h"
#include "test_support/reference_machine.h"
#if defined(TOBRIN_FUZZ_MPFR_ORACLE)
#include "tests/platform_maths/mpfr_arcsine.h"
#endif

namespace {

using tobrin::MachineBase;
using tobrin::ParameterBlock;
using tobrin_fuzz::Op;

constexpr int64_t kSampleBudget = 1 << 19;
constexpr int kOperationBudget = 4096;

float gEngineBuffer[tobrin_fuzz::kMaxRender];
float gModelBuffer[tobrin_fuzz::kMaxRender];

uint32_t Bits(float sample) {
  uint32_t bits;
  std::memcpy(&bits, &sample, sizeof bits);
  return bits;
}

struct Pair {
  MachineBase* machine = nullptr;
  tobrin::reference::ReferenceMachine model;
  bool setUp = false;

  ParameterBlock& Block() const { return *static_cast<ParameterBlock*>(machine->parameterValues); }

  void Create() {
    machine = tobrin::PercussionMachine::Create();
    if (machine == nullptr) std::abort();
    tobrin::ClearParameterBlock(Block());
    model = tobrin::reference::ReferenceMachine();
    setUp = false;
  }
  void Setup() {
    machine->Setup(nullptr);
    model.Setup();
    setUp = true;
  }
  void EnsureSetUp() {
    if (!setUp) Setup();
  }
};

// Applies the pair's block to both; at a note start, checks the model's new
// phases against MPFR.
void Apply(Pair& pair) {
#if defined(TOBRIN_FUZZ_MPFR_ORACLE)
  double arguments[3];
  bool restarts[3] = {false, false, false};
  const bool trigger = tobrin::ReadParameter(pair.Block(), tobrin::kTriggerIndex) != 0;
  const tobrin::reference::ReferenceVoice& voice = pair.model.Voice();
  for (int k = 0; k < 3 && trigger; ++k) {
    if (voice.active[k] == 0 || static_cast<double>(voice.amplitude[k]) < 0.01) continue;
    const double x = static_cast<double>(voice.lastOutput[k]) * static_cast<double>(voice.amplitude[k]) / 32768.0;
    arguments[k] = x > 1.0 ? 1.0 : (x < -1.0 ? -1.0 : x);
    restarts[k] = true;
  }
#endif
  pair.model.ApplyParameters(pair.Block().bytes);
  pair.machine->ApplyParameters();
#if defined(TOBRIN_FUZZ_MPFR_ORACLE)
  for (int k = 0; k < 3; ++k) {
    if (!restarts[k]) continue;
    const float exact = tobrin::maths_test::StoredArcsine(arguments[k]);
    if (Bits(pair.model.Voice().phase[k]) != Bits(exact)) {
      std::fprintf(stderr, "differential fuzzer: phase of oscillator %d is %a for asin(%a), MPFR's %a\n", k + 1,
                   static_cast<double>(pair.model.Voice().phase[k]), arguments[k], static_cast<double>(exact));
      std::abort();
    }
  }
#endif
}

void CompareRender(Pair& pair, int32_t count) {
  const bool engineWrote = pair.machine->Render(gEngineBuffer, count, 0);
  const bool modelWrote = pair.model.Render(gModelBuffer, count);
  if (engineWrote != modelWrote) {
    std::fprintf(stderr, "differential fuzzer: Render returned %d, the model %d\n", engineWrote, modelWrote);
    std::abort();
  }
  if (!engineWrote) return;
  for (int32_t n = 0; n < count; ++n) {
    if (Bits(gEngineBuffer[n]) != Bits(gModelBuffer[n])) {
      std::fprintf(stderr, "differential fuzzer: sample %d of %d is %.9g (0x%08X), the model's %.9g (0x%08X)\n", n, count,
                   static_cast<double>(gEngineBuffer[n]), Bits(gEngineBuffer[n]), static_cast<double>(gModelBuffer[n]),
                   Bits(gModelBuffer[n]));
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  tobrin_fuzz::OpReader in(data, size);
  Pair pairs[2];
  for (Pair& pair : pairs) pair.Create();
  int64_t samplesLeft = kSampleBudget;

  for (int operation = 0; operation < kOperationBudget && !in.AtEnd(); ++operation) {
    const tobrin_fuzz::Operation o = tobrin_fuzz::ReadOperation(in, tobrin::kParameterBlockSize, tobrin::kParameterCount);
    Pair& pair = pairs[o.slot];
    switch (o.op) {
      case Op::WriteBlock:
        for (std::size_t i = 0; i < o.length && o.offset + i < tobrin::kParameterBlockSize; ++i)
          pair.Block().bytes[o.offset + i] = o.bytes[i];
        break;
      case Op::SetParameter:
        tobrin::WriteParameter(pair.Block(), static_cast<std::size_t>(o.index), static_cast<uint32_t>(o.value));
        break;
      case Op::ApplyParameters:
        pair.EnsureSetUp();
        Apply(pair);
        break;
      case Op::Render:
        if (samplesLeft < o.count) break;
        samplesLeft -= o.count;
        pair.EnsureSetUp();
        CompareRender(pair, o.count);
        break;
      case Op::Halt:
        pair.machine->Halt();
        pair.model.Halt();
        break;
      case Op::Setup:
        pair.Setup();
        break;
      case Op::Recreate:
        pair.machine->Destroy(1);
        pair.Create();
        break;
      default:
        break;
    }
  }
  for (Pair& pair : pairs) pair.machine->Destroy(1);
  return 0;
}
