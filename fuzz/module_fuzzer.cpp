// Fuzzes the module as a host would drive it, and beyond what a polite host
// would do: any bytes in the parameter block, any render size up to 8192,
// any ValueText index and value, Setup, Halt and destruction at any time.
// The input is a program in the language of module_ops.h. Every call's
// result is checked against what the host may rely on; a broken promise
// aborts with a message naming it. Afterwards each slot's calls are
// replayed on a fresh instance of its own: the sound must come out the same
// bit for bit, so instances share no state but the constant tables.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "engine/fade.h"
#include "fuzz/module_ops.h"
#include "params/parameter_block.h"
#include "params/parameter_table.h"
#include "module/percussion_machine.h"
#include "module/value_text.h"
#include "params/machine_rate.h"

namespace {

using tobrin::MachineBase;
using tobrin::ParameterBlock;
using tobrin_fuzz::Op;

[[noreturn]] void Fail(const char* promise) {
  std::fprintf(stderr, "module fuzzer: broken promise: %s\n", promise);
  std::abort();
}

void Expect(bool kept, const char* promise) {
  if (!kept) Fail(promise);
}

// A quiet NaN with a payload the engine never produces: marks samples that
// must not be written.
constexpr uint32_t kUntouchedBits = 0x7FC0DEADu;
constexpr int32_t kGuardSamples = 64;
// Bounds the work of one input so that long programs stay fast.
constexpr int64_t kSampleBudget = 1 << 20;
constexpr int kOperationBudget = 4096;

float gBuffer[tobrin_fuzz::kMaxRender + kGuardSamples];

bool Untouched(float sample) {
  uint32_t bits;
  std::memcpy(&bits, &sample, sizeof bits);
  return bits == kUntouchedBits;
}

void FillUntouched(int32_t count) {
  float marker;
  std::memcpy(&marker, &kUntouchedBits, sizeof marker);
  for (int32_t n = 0; n < count + kGuardSamples; ++n) gBuffer[n] = marker;
}

bool HasText(int32_t index, int32_t value) {
  switch (index) {
    case 4: case 8: case 12: case 20: case 24:
      return true;
    case 7: case 15: case 23:  // fade lengths: only values a block byte can hold
      return value >= 0 && value <= 255;
    case 16:  // oscillator 2's wave: only values that select a table
      return value >= 0 && value <= 2;
    default:
      return false;
  }
}

// The module-wide text buffer as the host last saw it. Static, like the
// module's buffer, so it stays in step across inputs in one process.
const char* gTextBuffer = nullptr;
char gLastText[tobrin::kValueTextCapacity] = {};

// One call of a slot that can change its sound, kept for the replay.
struct Action {
  Op op;
  uint32_t argument = 0;  // Render: count; Recreate: flag word
  ParameterBlock block{};  // ApplyParameters: the block as it was read
};

// FNV-1a over every Render result and every written sample's bits.
struct SoundHash {
  uint64_t value = 14695981039346656037ull;
  void Add(uint32_t word) {
    for (int shift = 0; shift < 32; shift += 8) value = (value ^ ((word >> shift) & 0xFFu)) * 1099511628211ull;
  }
  void AddRender(bool wrote, const float* samples, int32_t count) {
    Add(wrote ? 1u : 0u);
    if (!wrote) return;
    for (int32_t n = 0; n < count; ++n) {
      uint32_t bits;
      std::memcpy(&bits, &samples[n], sizeof bits);
      Add(bits);
    }
  }
};

struct Slot {
  MachineBase* machine = nullptr;
  bool setUp = false;
  bool knownSilent = true;  // Render must return false
  std::vector<Action> actions;
  SoundHash sound;

  ParameterBlock& Block() const { return *static_cast<ParameterBlock*>(machine->parameterValues); }

  void Create() {
    machine = tobrin::PercussionMachine::Create();
    if (machine == nullptr) Fail("CreateMachine returns an instance while memory lasts");
    Expect(machine->parameterValues != nullptr, "parameterValues points to the block");
    Expect(machine->auxPointer1 == nullptr && machine->auxPointer2 == nullptr, "aux pointers are null");
    // The host writes the whole block before it is read.
    tobrin::ClearParameterBlock(Block());
    setUp = false;
    knownSilent = true;
  }

  void Destroy(uint32_t flags) {
    void* memory = machine;
    machine->Destroy(flags);
    // With bit 0 clear the memory is still ours.
    if ((flags & 1u) == 0) ::operator delete(memory);
    machine = nullptr;
  }

  // The host calls Setup before an instance's first ApplyParameters or Render.
  void EnsureSetUp() {
    if (!setUp) DoSetup();
  }

  void DoSetup() {
    machine->Setup(nullptr);
    setUp = true;
    knownSilent = true;
    actions.push_back({Op::Setup});
  }
};

// Plays `actions` on a fresh instance alone and returns the sound's hash.
uint64_t ReplayAlone(const std::vector<Action>& actions) {
  static float buffer[tobrin_fuzz::kMaxRender];
  SoundHash sound;
  MachineBase* machine = tobrin::PercussionMachine::Create();
  if (machine == nullptr) Fail("CreateMachine returns an instance while memory lasts");
  for (const Action& action : actions) {
    switch (action.op) {
      case Op::Setup:
        machine->Setup(nullptr);
        break;
      case Op::ApplyParameters:
        *static_cast<ParameterBlock*>(machine->parameterValues) = action.block;
        machine->ApplyParameters();
        break;
      case Op::Render: {
        const auto count = static_cast<int32_t>(action.argument);
        sound.AddRender(machine->Render(buffer, count, 0), buffer, count);
        break;
      }
      case Op::Halt:
        machine->Halt();
        break;
      case Op::Recreate:
        machine->Destroy(1);
        machine = tobrin::PercussionMachine::Create();
        if (machine == nullptr) Fail("CreateMachine returns an instance while memory lasts");
        break;
      default:
        break;
    }
  }
  machine->Destroy(1);
  return sound.value;
}

void CheckValueText(const char* text, int32_t index, int32_t value) {
  if (!HasText(index, value)) {
    Expect(text == nullptr, "ValueText is null for a parameter without texts");
    if (gTextBuffer != nullptr)
      Expect(std::memcmp(gTextBuffer, gLastText, sizeof gLastText) == 0, "a null ValueText leaves the buffer alone");
    return;
  }
  Expect(text != nullptr, "ValueText has a text for this parameter");
  if (gTextBuffer == nullptr) gTextBuffer = text;
  Expect(text == gTextBuffer, "every text lies in the one module-wide buffer");
  Expect(std::memchr(text, '\0', tobrin::kValueTextCapacity) != nullptr, "a text is NUL-terminated within 16 bytes");
  Expect(std::strlen(text) <= 15, "a text has at most 15 characters");

  char expected[64] = {};
  const bool amplitude = index == 4 || index == 12 || index == 20;
  const bool fadeLength = index == 7 || index == 15 || index == 23;
  if (amplitude) std::snprintf(expected, sizeof expected, "%1.2f", static_cast<double>(value) * (1.0 / 254.0));
  if (fadeLength)
    std::snprintf(expected, sizeof expected, "%1.2fs",
                  static_cast<double>(tobrin::fadeLengthSamples(static_cast<uint32_t>(value))) / static_cast<double>(tobrin::kMachineRate));
  if ((amplitude || fadeLength) && std::strlen(expected) <= 15) Expect(std::strcmp(text, expected) == 0, "number texts follow their format");
  std::memcpy(gLastText, text, sizeof gLastText);
}

void CheckRender(Slot& slot, int32_t count) {
  FillUntouched(count);
  const bool wrote = slot.machine->Render(gBuffer, count, static_cast<int32_t>(0x5EEDu));
  slot.actions.push_back({Op::Render, static_cast<uint32_t>(count)});
  slot.sound.AddRender(wrote, gBuffer, count);
  if (!wrote) {
    for (int32_t n = 0; n < count + kGuardSamples; ++n) Expect(Untouched(gBuffer[n]), "a false Render writes nothing");
    slot.knownSilent = true;
    return;
  }
  Expect(!slot.knownSilent, "Render returns false while no note plays");
  for (int32_t n = 0; n < count; ++n) Expect(std::isfinite(gBuffer[n]), "every written sample is finite");
  for (int32_t n = count; n < count + kGuardSamples; ++n) Expect(Untouched(gBuffer[n]), "Render writes nothing past count");
}

// Calls one of the slots that keep MachineBase's default: each has its
// fixed result and leaves the instance as it was (the replay, which skips
// these calls, shows any change to the sound).
void CallHostSlot(Slot& slot, uint8_t which, const int32_t (&a)[4]) {
  MachineBase& m = *slot.machine;
  const ParameterBlock before = slot.Block();
  switch (which % 13) {
    case 0: Expect(!m.HostOp4(a[0], a[1], a[2], a[3]), "slot 4 returns false"); break;
    case 1: m.HostOp6(a[0]); break;
    case 2: m.HostOp7(); break;
    case 3: m.HostOp8(a[0]); break;
    case 4: m.HostOp9(a[0]); break;
    case 5: m.HostOp10(a[0]); break;
    case 6: Expect(!m.HostOp11(a[0]), "slot 11 returns false"); break;
    case 7: m.HostOp12(a[0], a[1], a[2]); break;
    case 8: m.HostOp13(a[0]); break;
    case 9: Expect(m.HostOp15() == 0, "slot 15 returns 0"); break;
    case 10: Expect(!m.HostOp16(a[0], a[1], a[2]), "slot 16 returns false"); break;
    case 11: m.HostOp17(); break;
    default: Expect(m.HostOp18(a[0]) == -1, "slot 18 returns -1"); break;
  }
  Expect(std::memcmp(&before, &slot.Block(), sizeof before) == 0, "a default slot leaves the block alone");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  tobrin_fuzz::OpReader in(data, size);
  Slot slots[2];
  for (Slot& slot : slots) slot.Create();
  int64_t samplesLeft = kSampleBudget;

  for (int operation = 0; operation < kOperationBudget && !in.AtEnd(); ++operation) {
    const tobrin_fuzz::Operation o = tobrin_fuzz::ReadOperation(in, tobrin::kParameterBlockSize, tobrin::kParameterCount);
    Slot& slot = slots[o.slot];
    switch (o.op) {
      case Op::WriteBlock:
        for (std::size_t i = 0; i < o.length && o.offset + i < tobrin::kParameterBlockSize; ++i)
          slot.Block().bytes[o.offset + i] = o.bytes[i];
        break;
      case Op::ApplyParameters: {
        slot.EnsureSetUp();
        const bool starts = tobrin::HasValue(slot.Block(), tobrin::kTriggerIndex);
        slot.actions.push_back({Op::ApplyParameters, 0, slot.Block()});
        slot.machine->ApplyParameters();
        if (starts) slot.knownSilent = false;
        break;
      }
      case Op::Render:
        if (samplesLeft < o.count) break;
        samplesLeft -= o.count;
        slot.EnsureSetUp();
        CheckRender(slot, o.count);
        break;
      case Op::Halt:
        slot.machine->Halt();
        slot.knownSilent = true;
        slot.actions.push_back({Op::Halt});
        break;
      case Op::Setup:
        slot.DoSetup();
        break;
      case Op::ValueText:
        CheckValueText(slot.machine->ValueText(o.index, o.value), o.index, o.value);
        break;
      case Op::Recreate:
        slot.Destroy(o.flags);
        slot.Create();
        slot.actions.push_back({Op::Recreate});
        break;
      case Op::SetParameter:
        tobrin::WriteParameter(slot.Block(), static_cast<std::size_t>(o.index), static_cast<uint32_t>(o.value));
        break;
      case Op::HostSlot:
        CallHostSlot(slot, o.which, o.arguments);
        break;
      case Op::Count:
        break;
    }
  }
  for (Slot& slot : slots) {
    slot.Destroy(1);
    Expect(ReplayAlone(slot.actions) == slot.sound.value, "an instance alone sounds the same as beside another");
  }
  return 0;
}
