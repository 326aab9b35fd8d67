// Shared helpers of the engine tests: the loaded module, instances with a
// view of their voice state, parameter blocks and bit-level comparisons.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <ostream>
#include <sstream>
#include <string>
#include <stdexcept>
#include <string_view>
#include <type_traits>

#include "engine/cpu_features.h"
#include "engine/voice_state.h"
#include "params/parameter_block.h"
#include "params/parameter_table.h"
#include "module/percussion_machine.h"
#include "machine_host/machine_host.h"
#include "test_support/reference_machine.h"

namespace tobrin::engine_test {

inline uint32_t Bits(float x) { return std::bit_cast<uint32_t>(x); }
inline float FromBits(uint32_t bits) { return std::bit_cast<float>(bits); }

// The module under test, loaded once per test program and kept loaded.
inline tobrin::machine_host::Module& LoadedModule() {
  static std::shared_ptr<tobrin::machine_host::Module> module = tobrin::machine_host::Module::Load(TOBRIN_MODULE_PATH);
  return *module;
}

// The voice state behind the header of an instance of the loaded module.
// The module is built from the same headers as this program, so the
// instance's layout is the one PercussionMachine declares here.
// A new instance straight from the loaded module's CreateMachine, called as
// the module declares it (this program has the module's own types).
inline MachineBase* CreateModuleMachine() {
  return reinterpret_cast<CreateMachineFunction>(LoadedModule().CreateMachineEntry())();
}

inline VoiceState& VoiceOf(MachineBase* machine) { return static_cast<PercussionMachine*>(machine)->voice; }
inline VoiceState& VoiceOf(void* raw) { return VoiceOf(static_cast<MachineBase*>(raw)); }

inline constexpr std::size_t kBankEntries = reference::kReferenceBankSize;

// A block in which every parameter holds its no-value mark.
inline ParameterBlock EmptyBlock() {
  ParameterBlock block{};
  ClearParameterBlock(block);
  return block;
}

// A block holding every parameter's host default, and `trigger` (0 = none).
inline ParameterBlock DefaultsBlock(uint32_t trigger) {
  ParameterBlock block = EmptyBlock();
  for (std::size_t i = 1; i < kParameterCount; ++i) WriteParameter(block, i, static_cast<uint32_t>(kParameters[i].defaultValue));
  WriteParameter(block, kTriggerIndex, trigger);
  return block;
}

inline std::size_t GroupIndex(int oscillator, GroupField field) {
  return GroupParameterIndex(static_cast<std::size_t>(oscillator), field);
}

// Which render paths an instance takes.
//
// Detected: an instance of the loaded module, which picks its paths from the
// processor (the AVX2 lanes where it has them; on a processor without AVX2
// this is the baseline path again).
//
// Baseline: an instance of the engine linked into this program, made by
// PercussionMachine::Create, with the AVX2 paths switched off by
// AllowRenderAvx2ForTesting(false). The loaded module holds its own copy of
// the engine with hidden symbols, so that switch cannot reach it; the linked
// copy is built from the same static libraries as the module.
enum class RenderPath { Baseline, Detected };

inline constexpr RenderPath kRenderPaths[] = {RenderPath::Baseline, RenderPath::Detected};

// "Baseline" or "Detected", as test names show the path.
inline constexpr std::string_view RenderPathName(RenderPath path) {
  return path == RenderPath::Baseline ? "Baseline" : "Detected";
}

// Lets GoogleTest show the path in a parameter's description.
inline void PrintTo(RenderPath path, std::ostream* out) { *out << RenderPathName(path); }

// One instance driven through its interface slots by the machine host, with
// read and write access to the voice state behind its header; by default an
// instance of the loaded module.
class ModuleMachine {
 public:
  // Creates an instance of the loaded module; calls Setup unless `setup` is
  // false.
  explicit ModuleMachine(bool setup = true) : ModuleMachine(RenderPath::Detected, setup) {}

  // Creates an instance that renders on `path`; calls Setup unless `setup` is
  // false. A Baseline instance needs the AVX2 paths switched off first
  // (RenderPathFixture does that); throws std::logic_error when they are not.
  explicit ModuleMachine(RenderPath path, bool setup = true) : instance_(CreateOn(path)) {
    if (setup) instance_->Setup();
    // The linked engine chooses its paths at its first Setup (or at a
    // switch), so only from then on does RenderUsesAvx2 tell the choice.
    if (path == RenderPath::Baseline && setup && RenderUsesAvx2())
      throw std::logic_error("a baseline instance while the linked engine takes its AVX2 paths");
  }

  tobrin::machine_host::Instance& Host() { return *instance_; }
  VoiceState& Voice() { return VoiceOf(instance_->Raw()); }

  void Setup() { instance_->Setup(); }
  // Copies `block` into the instance's block and applies it.
  void Apply(const ParameterBlock& block) {
    std::memcpy(instance_->Block(), block.bytes, sizeof block.bytes);
    instance_->ApplyParameters();
  }
  bool Render(float* buffer, int32_t count) { return instance_->Render(buffer, count); }
  void Halt() { instance_->Halt(); }

  // Bank table v as the module holds it (sineTable is table 0).
  const int16_t* Table(std::size_t v) { return Voice().sineTable + kTableEntries * v; }

  static constexpr std::size_t kTableEntries = 2048;

 private:
  static std::unique_ptr<tobrin::machine_host::Instance> CreateOn(RenderPath path) {
    if (path == RenderPath::Detected) return LoadedModule().CreateInstance();
    MachineBase* machine = PercussionMachine::Create();
    if (machine == nullptr) throw std::bad_alloc();
    // The host reads parameter descriptions from the loaded module, which
    // describes the same engine.
    return std::make_unique<tobrin::machine_host::Instance>(LoadedModule().shared_from_this(), machine);
  }

  std::unique_ptr<tobrin::machine_host::Instance> instance_;
};

// The floating-point arrays of the voice state, for field-by-field checks.
#define TOBRIN_VOICE_FLOAT_ARRAYS(X)                                                                             \
  X(phase) X(startFrequency) X(sweepStart) X(frequency) X(sweepRate) X(sweepCurve) X(amplitude) X(peakAmplitude) \
  X(lastOutput) X(level) X(fadeStart) X(fadeEnd) X(fadeLength) X(fadeStep) X(fadePosition) X(fadeEndTerm) X(fadeNorm)
#define TOBRIN_VOICE_INTEGER_ARRAYS(X) X(active)
#define TOBRIN_VOICE_SCALARS(X) X(osc1Wave) X(osc3Mode) X(noiseState) X(noiseHold)

// Bank table number (0..2) that `table` designates, -1 for none. `sine` is
// the module's sine table, the start of its bank.
inline int TableNumber(const int16_t* table, const int16_t* sine) {
  if (table == nullptr || sine == nullptr) return -1;
  return static_cast<int>((table - sine) / 2048);
}

// Every field of two voice states whose bits differ, as readable text; empty
// when they are equal. `B` is VoiceState or reference::ReferenceVoice.
template <typename B>
std::string VoiceDifference(const VoiceState& a, const B& b) {
  std::ostringstream out;
#define TOBRIN_COMPARE_FLOATS(field)                                                                  \
  for (int k = 0; k < 3; ++k)                                                                         \
    if (Bits(a.field[k]) != Bits(b.field[k]))                                                         \
      out << #field "[" << k << "] " << a.field[k] << " (0x" << std::hex << Bits(a.field[k]) << ") vs " \
          << b.field[k] << " (0x" << Bits(b.field[k]) << std::dec << ")\n";
#define TOBRIN_COMPARE_INTEGER_ARRAYS(field) \
  for (int k = 0; k < 3; ++k)                \
    if (a.field[k] != b.field[k]) out << #field "[" << k << "] " << a.field[k] << " vs " << b.field[k] << "\n";
#define TOBRIN_COMPARE_SCALARS(field) \
  if (a.field != b.field) out << #field " " << a.field << " vs " << b.field << "\n";
  TOBRIN_VOICE_FLOAT_ARRAYS(TOBRIN_COMPARE_FLOATS)
  TOBRIN_VOICE_INTEGER_ARRAYS(TOBRIN_COMPARE_INTEGER_ARRAYS)
  TOBRIN_VOICE_SCALARS(TOBRIN_COMPARE_SCALARS)
#undef TOBRIN_COMPARE_FLOATS
#undef TOBRIN_COMPARE_INTEGER_ARRAYS
#undef TOBRIN_COMPARE_SCALARS
  if ((a.playing != 0) != (b.playing != 0)) out << "playing " << a.playing << " vs " << b.playing << "\n";
  if (Bits(a.holdDecay) != Bits(b.holdDecay)) out << "holdDecay differs\n";
  if constexpr (std::is_same_v<B, VoiceState>) {
    if (a.osc2Table != b.osc2Table) out << "osc2Table differs\n";
    if (a.sineTable != b.sineTable) out << "sineTable differs\n";
  } else {
    if (TableNumber(a.osc2Table, a.sineTable) != b.osc2Table)
      out << "osc2Table " << TableNumber(a.osc2Table, a.sineTable) << " vs " << b.osc2Table << "\n";
    if (TableNumber(a.sineTable, a.sineTable) != b.sineTable)
      out << "sineTable " << TableNumber(a.sineTable, a.sineTable) << " vs " << b.sineTable << "\n";
  }
  return out.str();
}

// Sets oscillator k's fade so that its gain stays exactly `gain` on every
// sample: position 0 (where fadeShape is exactly 0), no step, end point far
// above, and constants with (0 + 1) x gain x 1 = gain.
inline void HoldGain(VoiceState& voice, int k, float gain) {
  voice.amplitude[k] = gain;
  voice.peakAmplitude[k] = gain;
  voice.fadePosition[k] = 0.0f;
  voice.fadeStep[k] = 0.0f;
  voice.fadeEnd[k] = 0.5f;
  voice.fadeEndTerm[k] = 1.0f;
  voice.fadeNorm[k] = 1.0f;
}

}  // namespace tobrin::engine_test
