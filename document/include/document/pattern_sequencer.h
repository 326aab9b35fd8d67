// Plays a pattern the way a tracker host does, over voices of any kind (a
// loaded module's instances, the engine itself in a plug-in or a browser):
// one parameter block per voice and tick, mixed into one track.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "document/pattern_file.h"
#include "document/setting_resolver.h"
#include "document/voice_values.h"

namespace tobrin::document {

// Samples per Render call, as a tracker host renders.
inline constexpr int32_t kSequencerBlock = 256;

// A pattern with every setting resolved against a parameter list.
struct ResolvedPattern {
  const Pattern* pattern = nullptr;
  std::vector<ParameterValues> voiceValues;               // start values of each voice
  std::vector<std::vector<ResolvedSetting>> rowSettings;  // per row of pattern->rows
};

// One machine voice as the sequencer drives it. The front-end has set it up
// and applied its start values before sequencing begins, so that applying a
// block of no-value marks changes nothing, and a voice whose Render has
// returned false stays silent until its next Apply.
class SequencedVoice {
 public:
  virtual ~SequencedVoice() = default;
  // Writes `value` into parameter `index` of the block for the next Apply.
  virtual void SetValue(int index, int64_t value) = 0;
  // ApplyParameters on the block, then every field back to its no-value mark.
  virtual void Apply() = 0;
  // Renders `count` (1..kSequencerBlock) samples; false when silent (nothing written).
  virtual bool Render(float* buffer, int32_t count) = 0;
};

struct SequencedSound {
  std::vector<float> samples;  // mono, the machine's 16-bit scale, 44100 Hz
  bool cut = false;            // stopped by the length limit while still sounding
};

// Called after each tick with the samples done so far.
using SequencerProgress = std::function<void(int64_t done)>;

// Receives the mix as it is made, in order, in pieces of 1..kSequencerBlock
// samples. Returning false stops the sequencer at once.
class SampleSink {
 public:
  virtual ~SampleSink() = default;
  virtual bool Write(const float* samples, int32_t count) = 0;
};

struct StreamedSound {
  int64_t samples = 0;   // how many the sink received
  bool cut = false;      // stopped by the length limit while still sounding
  bool stopped = false;  // stopped by the sink
};

// How long to sequence.
struct SequenceLength {
  int64_t maxSamples = 0;  // the length limit
  bool endless = false;    // repeat the passes until the sink stops or the limit
};

// The samples up to one second past the last row's tick, at most
// `maxSamples`: what a progress display counts towards.
int64_t ExpectedSamples(const Pattern& pattern, int64_t maxSamples);

// Renders the pattern. Tick by tick, every voice's block holds the row's new
// values and its Trigger (`triggerIndex`, the row's volume) where a row of
// this tick names the voice, and no-value marks everywhere else; Apply runs
// on every voice; the tick's samples are rendered in calls of at most
// kSequencerBlock samples and the voices added together. Passes repeat
// `loops` times. The sound ends once every voice has fallen silent after the
// last row (at the end of the last Render call that wrote samples, and no
// earlier than the last row's tick), or at `maxSamples`.
// Only voices whose block holds a value are applied (an empty block changes
// nothing), and voices stay unrendered from a silent Render until their next
// Apply: neither changes a sample.
SequencedSound SequencePattern(const ResolvedPattern& resolved, const std::vector<SequencedVoice*>& voices,
                               int triggerIndex, int64_t maxSamples, const SequencerProgress& progress = {});

// SequencePattern with the mix handed to `sink` as it is made: memory stays
// the same whatever the length. Trailing silence is held back until the end
// is known, so the sink receives exactly the samples SequencePattern returns.
StreamedSound StreamPattern(const ResolvedPattern& resolved, const std::vector<SequencedVoice*>& voices,
                            int triggerIndex, const SequenceLength& length, SampleSink& sink,
                            const SequencerProgress& progress = {});

// The first sample after `pattern`'s last pass: passes x length ticks.
int64_t PassesEndSample(const Pattern& pattern);

}  // namespace tobrin::document
