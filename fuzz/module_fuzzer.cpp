// Fuzzes the module as a host would drive it, and beyond what a polite host
// would do: any bytes in the parameter block, any render size up to 8192,
// any ValueText index and value, Setup, Halt and destruction at any time.
// The input is a program in the language of module_ops.h. Every call's
// result is checked against what the host may rely on; a broken promise
// aborts with a message naming it.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "fuzz/module_ops.h"
#include "host/parameter_block.h"
#include "host/parameter_table.h"
#include "host/percussion_machine.h"
#include "host/value_text.h"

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

bool HasText(int32_t index) {
  switch (index) {
    case 4: case 7: case 8: case 12: case 15: case 16: case 20: case 23: case 24:
      return true;
    default:
      return false;
  }
}

// The module-wide text buffer as the host last saw it. Static, like the
// module's buffer, so it stays in step across inputs in one process.
const char* gTextBuffer = nullptr;
char gLastText[tobrin::kValueTextCapacity] = {};

struct Slot {
  MachineBase* machine = nullptr;
  bool setUp = false;
  bool knownSilent = true;  // Render must return false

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
  }
};

void CheckValueText(const char* text, int32_t index, int32_t value) {
  if (!HasText(index)) {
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
  if (fadeLength) std::snprintf(expected, sizeof expected, "%1.2fs", static_cast<double>(value) * static_cast<double>(0.03937008f));
  if ((amplitude || fadeLength) && std::strlen(expected) <= 15) Expect(std::strcmp(text, expected) == 0, "number texts follow their format");
  std::memcpy(gLastText, text, sizeof gLastText);
}

void CheckRender(Slot& slot, int32_t count) {
  FillUntouched(count);
  const bool wrote = slot.machine->Render(gBuffer, count, static_cast<int32_t>(0x5EEDu));
  if (!wrote) {
    for (int32_t n = 0; n < count + kGuardSamples; ++n) Expect(Untouched(gBuffer[n]), "a false Render writes nothing");
    slot.knownSilent = true;
    return;
  }
  Expect(!slot.knownSilent, "Render returns false while no note plays");
  for (int32_t n = 0; n < count; ++n) Expect(std::isfinite(gBuffer[n]), "every written sample is finite");
  for (int32_t n = count; n < count + kGuardSamples; ++n) Expect(Untouched(gBuffer[n]), "Render writes nothing past count");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  tobrin_fuzz::OpReader in(data, size);
  Slot slots[2];
  for (Slot& slot : slots) slot.Create();
  int64_t samplesLeft = kSampleBudget;

  for (int operation = 0; operation < kOperationBudget && !in.AtEnd(); ++operation) {
    const auto op = static_cast<Op>(in.Byte() % static_cast<uint8_t>(Op::Count));
    Slot& slot = slots[in.Byte() & 1u];
    switch (op) {
      case Op::WriteBlock: {
        const std::size_t offset = in.Byte() % tobrin::kParameterBlockSize;
        const std::size_t length = in.Byte();
        for (std::size_t i = 0; i < length; ++i) {
          const uint8_t byte = in.Byte();
          if (offset + i < tobrin::kParameterBlockSize) slot.Block().bytes[offset + i] = byte;
        }
        break;
      }
      case Op::ApplyParameters: {
        slot.EnsureSetUp();
        const bool starts = tobrin::HasValue(slot.Block(), tobrin::kTriggerIndex);
        slot.machine->ApplyParameters();
        if (starts) slot.knownSilent = false;
        break;
      }
      case Op::Render: {
        const int32_t count = in.Word() % (tobrin_fuzz::kMaxRender + 1);
        if (samplesLeft < count) break;
        samplesLeft -= count;
        slot.EnsureSetUp();
        CheckRender(slot, count);
        break;
      }
      case Op::Halt:
        slot.machine->Halt();
        slot.knownSilent = true;
        break;
      case Op::Setup:
        slot.DoSetup();
        break;
      case Op::ValueText: {
        const uint8_t small = in.Byte();
        const int32_t index = small == tobrin_fuzz::kWideIndex ? static_cast<int32_t>(in.Long())
                                                               : static_cast<int32_t>(static_cast<int8_t>(small));
        const auto value = static_cast<int32_t>(in.Long());
        CheckValueText(slot.machine->ValueText(index, value), index, value);
        break;
      }
      case Op::Recreate:
        slot.Destroy(in.Long());
        slot.Create();
        break;
      case Op::SetParameter: {
        const std::size_t index = in.Byte() % tobrin::kParameterCount;
        tobrin::WriteParameter(slot.Block(), index, in.Word());
        break;
      }
      case Op::Count:
        break;
    }
  }
  for (Slot& slot : slots) slot.Destroy(1);
  return 0;
}
