// One audio cycle of `tobrin live`, apart from the audio server: the
// instrument and the kits handed in by the control thread, the messages of
// the cycle (the server's, at their frames, and those queued by the ALSA
// sequencer thread, at its first frame) and the outputs written.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "cli/handoff.h"
#include "cli/live_instrument.h"
#include "cli/midi_queue.h"

namespace tobrin::cli {

// A message of the cycle; `bytes` stays valid for the cycle.
struct TimedMidi {
  uint32_t frame = 0;
  const uint8_t* bytes = nullptr;
  uint32_t size = 0;
};

class LiveEngine {
 public:
  LiveEngine() = default;
  // Once no cycle runs any more.
  ~LiveEngine() {
    delete instrument_;
    delete kitSet_;
  }
  LiveEngine(const LiveEngine&) = delete;
  LiveEngine& operator=(const LiveEngine&) = delete;

  // Control thread: play `instrument` from the next cycle on (at a new
  // sample rate), with the kits in use.
  void UseInstrument(std::unique_ptr<LiveInstrument> instrument) { instruments_.Publish(std::move(instrument)); }
  // Control thread: play `kits` from the next cycle on.
  void UseKits(std::unique_ptr<LiveKitSet> kits) { kits_.Publish(std::move(kits)); }
  // Control thread: frees what the audio thread let go of.
  void Collect() {
    instruments_.Collect();
    kits_.Collect();
  }
  // The queue an input thread fills.
  MidiQueue& Queue() { return queue_; }

  // Audio thread: one cycle of `frames` frames from frame `serverFrame` of
  // the server's clock into `outputs` (left and right always set; zeros
  // until an instrument and kits arrived). Real-time safe.
  void Cycle(const LiveOutputs& outputs, uint64_t serverFrame, uint32_t frames, const TimedMidi* events,
             uint32_t eventCount);

  // The latency of the instrument in use, the program it plays, as the
  // audio thread last saw them (any thread).
  uint32_t LatencyFrames() const { return latency_.load(std::memory_order_relaxed); }
  uint32_t Program() const { return program_.load(std::memory_order_relaxed); }
  uint64_t NotesPlayed() const { return notes_.load(std::memory_order_relaxed); }

 private:
  Handoff<LiveInstrument> instruments_;
  Handoff<LiveKitSet> kits_;
  MidiQueue queue_;
  LiveInstrument* instrument_ = nullptr;  // audio thread's
  LiveKitSet* kitSet_ = nullptr;          // audio thread's
  std::atomic<uint32_t> latency_{0}, program_{0};
  std::atomic<uint64_t> notes_{0};
  uint64_t notesBefore_ = 0;  // notes of earlier instruments
};

}  // namespace tobrin::cli
