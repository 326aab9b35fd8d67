/*
 * Connects the host-facing calls to the engine. Create builds an instance, Setup prepares its
 * voice, ApplyParameters passes the host-written block to that voice, and Render draws samples
 * from it.
 */
#include "module/percussion_machine.h"

#include <new>

#include "engine/engine.h"
#include "module/realtime_guard.h"
#include "module/value_text.h"

namespace tobrin {

PercussionMachine::PercussionMachine() {
  // The pointer leads into this same object, so an instance must not be moved in memory.
  parameterValues = &parameterBlock;
  ConstructVoice(voice);
}

PercussionMachine* PercussionMachine::Create() noexcept {
  void* memory = ::operator new(sizeof(PercussionMachine), std::nothrow);
  if (memory == nullptr) return nullptr;
  return ::new (memory) PercussionMachine;
}

void PercussionMachine::Destroy(uint32_t flags) {
  this->~PercussionMachine();
  // Matches the global operator new in Create; only the argument is read once the destructor has
  // run.
  if ((flags & 1u) != 0) ::operator delete(static_cast<void*>(this));
}

void PercussionMachine::Setup(const void*) { SetupVoice(voice); }

void PercussionMachine::ApplyParameters() {
  const RealtimeScope realtime;
  // Unqualified, the name would find this member, which takes no arguments.
  tobrin::ApplyParameters(voice, parameterBlock);
}

bool PercussionMachine::Render(float* buffer, int32_t count, int32_t) {
  const RealtimeScope realtime;
  return RenderVoice(voice, buffer, count);
}

void PercussionMachine::RenderMachines(PercussionMachine* const* machines, float* const* buffers,
                                       int32_t machineCount, int32_t count, bool* rendered) {
  const RealtimeScope realtime;
  constexpr int32_t kBatch = 32;
  VoiceState* voices[kBatch];
  for (int32_t first = 0; first < machineCount; first += kBatch) {
    // The stack array bounds each batch, so no heap is needed: 70 machines go as 32, 32 and 6.
    const int32_t n = machineCount - first < kBatch ? machineCount - first : kBatch;
    for (int32_t i = 0; i < n; ++i) voices[i] = &machines[first + i]->voice;
    RenderVoices(voices, buffers + first, n, count, rendered + first);
  }
}

void PercussionMachine::Halt() { HaltVoice(voice); }

const char* PercussionMachine::ValueText(int32_t index, int32_t value) {
  const RealtimeScope realtime;
  return ParameterValueText(index, value);
}

}  // namespace tobrin
