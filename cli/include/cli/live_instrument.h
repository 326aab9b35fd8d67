// The sound of `tobrin live`: the instrument library's kit player driven by MIDI
// messages at frames of the audio server's cycles, at the server's rate
// through the shared rate converter (at 44100 Hz the pads' own samples).
// Everything but Create and the destructor is real-time safe.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/live_kit.h"
#include "instrument/kit_feed.h"
#include "instrument/kit_player.h"
#include "resample/scheduled_rate_converter.h"

namespace tobrin::cli {

// The kits of one load, in program order.
struct LiveKitSet {
  std::vector<LiveKit> kits;
};

// Where a cycle's audio goes; pads may be null.
struct LiveOutputs {
  float* left = nullptr;
  float* right = nullptr;
  std::array<float*, tobrin::instrument::kKitPads> pads{};
};

class LiveInstrument {
 public:
  // An instrument at `sampleRate` (Hz), or null with `error` set when the
  // converter does not reach that rate. Allocates everything it needs.
  static std::unique_ptr<LiveInstrument> Create(double sampleRate, std::string& error);
  ~LiveInstrument();
  LiveInstrument(const LiveInstrument&) = delete;
  LiveInstrument& operator=(const LiveInstrument&) = delete;

  double SampleRate() const { return sampleRate_; }
  // Frames between a message's frame and its first sample in the output.
  uint32_t LatencyFrames() const;

  // Plays the kits of `kits` from the start of the next cycle: the kit of
  // the current program (the first, and program 1, when there are fewer), swapped in as the
  // kit instrument swaps kits, unless it is the same kit. `kits` stays
  // valid until a later call.
  void UseKits(const LiveKitSet& kits);
  // The program (0-based) whose kit plays; set before UseKits to carry
  // it over from another instrument.
  uint32_t Program() const { return program_; }
  void SetProgram(uint32_t program) { program_ = program; }

  // Starts a cycle that writes into `outputs` and begins at frame
  // `serverFrame` of the server's clock. The first cycle sets the time
  // line: frames that are the same modulo the converter's period are
  // converted at the same phase, so the sound of a message at a server
  // frame does not depend on when the instrument started.
  void BeginCycle(const LiveOutputs& outputs, uint64_t serverFrame);
  // Acts on one complete MIDI message at `frame` of the current cycle
  // (frames never decrease within a cycle): note-ons on the pads' channels,
  // CC 120 and 123 and program changes on the kit's channel.
  void Message(uint32_t frame, const uint8_t* bytes, uint32_t size);
  // Renders the rest of the cycle, `frames` long (messages at or past
  // its end were taken at its last frame).
  void FinishCycle(uint32_t frames);

  // Note-ons that reached a pad so far.
  uint64_t NotesPlayed() const { return notesPlayed_; }

 private:
  explicit LiveInstrument(double sampleRate) : sampleRate_(sampleRate) {}
  void Install(const LiveKit& kit);
  void RenderFrames(uint32_t end);
  void Submit(uint32_t frame, const tobrin::instrument::KitChange& change);

  double sampleRate_;
  std::unique_ptr<tobrin::instrument::KitPlayer> player_;
  std::unique_ptr<tobrin::instrument::KitFeed> feed_;
  std::unique_ptr<tobrin::resample::ScheduledRateConverter<tobrin::instrument::KitFeed>> converter_;  // null at 44100 Hz
  const LiveKitSet* kits_ = nullptr;
  LiveKit current_{};
  bool hasKit_ = false;
  uint32_t program_ = 0;
  LiveOutputs outputs_{};
  uint32_t position_ = 0;   // frames of the current cycle rendered
  int64_t hostFrame_ = 0;   // frames before the current cycle
  uint64_t notesPlayed_ = 0;
  uint32_t phasePeriod_ = 0;  // host frames after which the converter's phase repeats; 0: none kept
  bool started_ = false;
  static constexpr uint32_t kConvertChunk = 256;
  std::array<float, kConvertChunk * tobrin::instrument::KitFeed::kChannels> converted_{};
};

}  // namespace tobrin::cli
