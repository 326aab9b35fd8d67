#include "document/pattern_sequencer.h"

#include <algorithm>
#include <limits>

#include "document/tick_clock.h"

namespace tobrin::document {
namespace {

int64_t LastRowTick(const Pattern& pattern) {
  return pattern.rows.empty() ? -1 : (pattern.loops - 1) * pattern.length + pattern.rows.back().tick;
}

// Collects the stream into a vector.
class VectorSink final : public SampleSink {
 public:
  explicit VectorSink(std::vector<float>& samples) : samples_(samples) {}
  bool Write(const float* samples, int32_t count) override {
    samples_.insert(samples_.end(), samples, samples + count);
    return true;
  }

 private:
  std::vector<float>& samples_;
};

// Hands samples to the sink, holding back runs of silence until a sound
// follows or the end is known.
class HeldSilence {
 public:
  explicit HeldSilence(SampleSink& sink) : sink_(sink) {}
  void Hold(int64_t count) { held_ += count; }
  // Writes the held silence, then `count` samples; false when the sink stopped.
  bool Write(const float* samples, int32_t count) {
    if (!Release(held_) || !sink_.Write(samples, count)) return false;
    written_ += count;
    return true;
  }
  // Writes `count` of the held zeros and drops the rest.
  bool Release(int64_t count) {
    static constexpr float kZeros[kSequencerBlock] = {};
    held_ = 0;
    for (int64_t done = 0; done < count;) {
      const auto n = static_cast<int32_t>(std::min<int64_t>(kSequencerBlock, count - done));
      if (!sink_.Write(kZeros, n)) return false;
      written_ += n;
      done += n;
    }
    return true;
  }
  // Samples the sink has received.
  int64_t Written() const { return written_; }

 private:
  SampleSink& sink_;
  int64_t held_ = 0;
  int64_t written_ = 0;
};

}  // namespace

int64_t ExpectedSamples(const Pattern& pattern, int64_t maxSamples) {
  TickClock clock(pattern.tempoThousandths, pattern.ticksPerBeat);
  const int64_t lastRowTick = LastRowTick(pattern);
  const int64_t lastRowSample = lastRowTick < 0 ? 0 : clock.StartSample(lastRowTick);
  return std::min(maxSamples, lastRowSample + kSampleRate);
}

int64_t PassesEndSample(const Pattern& pattern) {
  return TickClock(pattern.tempoThousandths, pattern.ticksPerBeat).StartSample(pattern.loops * pattern.length);
}

StreamedSound StreamPattern(const ResolvedPattern& resolved, const std::vector<SequencedVoice*>& voices,
                            int triggerIndex, const SequenceLength& length, SampleSink& sink,
                            const SequencerProgress& progress) {
  const Pattern& pattern = *resolved.pattern;
  const int64_t maxSamples = length.maxSamples;
  std::vector<bool> sounding(voices.size(), false);
  std::vector<bool> written(voices.size(), false);  // the block holds a value this tick
  std::vector<bool> asleep(voices.size(), true);    // silent since its last Apply

  TickClock clock(pattern.tempoThousandths, pattern.ticksPerBeat);
  const int64_t lastRowTick = length.endless && !pattern.rows.empty() ? std::numeric_limits<int64_t>::max()
                                                                       : LastRowTick(pattern);
  const int64_t lastRowSample = lastRowTick < 0 || length.endless ? 0 : clock.StartSample(lastRowTick);

  StreamedSound sound;
  HeldSilence out(sink);
  int64_t produced = 0;  // samples mixed so far
  int64_t soundEnd = 0;  // end of the last Render call that wrote samples
  float block[kSequencerBlock];
  float mix[kSequencerBlock];
  std::size_t nextRow = 0;
  for (int64_t tick = 0;; ++tick) {
    const bool anySounding = std::find(sounding.begin(), sounding.end(), true) != sounding.end();
    if (tick > lastRowTick && !anySounding) break;
    if (produced >= maxSamples) {
      sound.cut = true;
      break;
    }

    // This tick's blocks: the rows of this tick, no-value marks elsewhere.
    const int64_t tickInPass = tick % pattern.length;
    if (tickInPass == 0) nextRow = 0;
    while (tick <= lastRowTick && nextRow < pattern.rows.size() && pattern.rows[nextRow].tick == tickInPass) {
      const PatternRow& row = pattern.rows[nextRow];
      const auto v = static_cast<std::size_t>(row.voice);
      SequencedVoice& voice = *voices[v];
      for (const ResolvedSetting& s : resolved.rowSettings[nextRow]) voice.SetValue(s.index, s.value);
      if (row.volume != 0) voice.SetValue(triggerIndex, row.volume);
      written[v] = written[v] || !resolved.rowSettings[nextRow].empty() || row.volume != 0;
      ++nextRow;
    }
    for (std::size_t v = 0; v < voices.size(); ++v) {
      if (!written[v]) continue;
      voices[v]->Apply();
      written[v] = false;
      asleep[v] = false;
    }

    const int64_t tickSamples = std::min(clock.NextTickSamples(), maxSamples - produced);
    for (int64_t done = 0; done < tickSamples;) {
      const auto count = static_cast<int32_t>(std::min<int64_t>(kSequencerBlock, tickSamples - done));
      bool any = false;
      for (std::size_t v = 0; v < voices.size(); ++v) {
        if (asleep[v]) continue;
        sounding[v] = voices[v]->Render(block, count);
        if (!sounding[v]) {
          asleep[v] = true;
          continue;
        }
        if (!any) std::fill(mix, mix + count, 0.0f);
        any = true;
        for (int32_t i = 0; i < count; ++i) mix[i] += block[i];
      }
      produced += count;
      done += count;
      if (!any) {
        // An endless stream is played as it comes, so its silence goes out
        // at once: a loop with no sounding note still moves on, and the
        // sink can stop it.
        if (length.endless) {
          if (!out.Release(count)) {
            sound.stopped = true;
            sound.samples = out.Written();
            return sound;
          }
          continue;
        }
        out.Hold(count);
        continue;
      }
      soundEnd = produced;
      if (!out.Write(mix, count)) {
        sound.stopped = true;
        sound.samples = out.Written();
        return sound;
      }
    }
    if (progress) progress(produced);
  }
  // Everything up to soundEnd is written; what is held is silence after it.
  const int64_t end = sound.cut ? produced : std::max(soundEnd, std::min(lastRowSample, produced));
  if (!out.Release(end - soundEnd)) sound.stopped = true;
  sound.samples = out.Written();
  return sound;
}

SequencedSound SequencePattern(const ResolvedPattern& resolved, const std::vector<SequencedVoice*>& voices,
                               int triggerIndex, int64_t maxSamples, const SequencerProgress& progress) {
  SequencedSound sound;
  VectorSink sink(sound.samples);
  sound.cut = StreamPattern(resolved, voices, triggerIndex, SequenceLength{maxSamples, false}, sink, progress).cut;
  return sound;
}

}  // namespace tobrin::document
