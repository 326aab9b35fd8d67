#include "cli/live_engine.h"

#include <algorithm>

#include "module/realtime_guard.h"

namespace tobrin::cli {

void LiveEngine::Cycle(const LiveOutputs& outputs, uint64_t serverFrame, uint32_t frames, const TimedMidi* events,
                       uint32_t eventCount) {
  const tobrin::RealtimeScope realtime;  // test builds: heap use or a lock in here aborts
  // What carries over from the instrument in use, read before Take hands
  // it back to the control thread, which may free it at once.
  const uint64_t notes = instrument_ != nullptr ? instrument_->NotesPlayed() : 0;
  const uint32_t program = instrument_ != nullptr ? instrument_->Program() : 0;
  if (LiveInstrument* next = instruments_.Take(instrument_)) {
    notesBefore_ += notes;
    next->SetProgram(program);
    instrument_ = next;
    if (kitSet_ != nullptr) instrument_->UseKits(*kitSet_);
  }
  if (LiveKitSet* next = kits_.Take(kitSet_)) {
    kitSet_ = next;
    if (instrument_ != nullptr) instrument_->UseKits(*kitSet_);
  }
  if (instrument_ == nullptr) {
    const auto zeros = [frames](float* port) {
      if (port != nullptr) std::fill(port, port + frames, 0.0f);
    };
    zeros(outputs.left);
    zeros(outputs.right);
    for (float* port : outputs.pads) zeros(port);
    QueuedMidi dropped;
    while (queue_.Pop(dropped)) {
    }
    return;
  }
  instrument_->BeginCycle(outputs, serverFrame);
  QueuedMidi queued;
  while (queue_.Pop(queued)) instrument_->Message(0, queued.bytes, queued.size);
  for (uint32_t i = 0; i < eventCount; ++i)
    instrument_->Message(std::min(events[i].frame, frames > 0 ? frames - 1 : 0), events[i].bytes, events[i].size);
  instrument_->FinishCycle(frames);
  latency_.store(instrument_->LatencyFrames(), std::memory_order_relaxed);
  program_.store(instrument_->Program(), std::memory_order_relaxed);
  notes_.store(notesBefore_ + instrument_->NotesPlayed(), std::memory_order_relaxed);
}

}  // namespace tobrin::cli
