#include "document/pattern_sequencer.h"

#include <algorithm>

#include "document/tick_clock.h"

namespace tobrin_document {

int64_t ExpectedSamples(const Pattern& pattern, int64_t maxSamples) {
  TickClock clock(pattern.tempoThousandths, pattern.ticksPerBeat);
  const int64_t lastRowTick =
      pattern.rows.empty() ? -1 : (pattern.loops - 1) * pattern.length + pattern.rows.back().tick;
  const int64_t lastRowSample = lastRowTick < 0 ? 0 : clock.StartSample(lastRowTick);
  return std::min(maxSamples, lastRowSample + kSampleRate);
}

SequencedSound SequencePattern(const ResolvedPattern& resolved, const std::vector<SequencedVoice*>& voices,
                               int triggerIndex, int64_t maxSamples, const SequencerProgress& progress) {
  const Pattern& pattern = *resolved.pattern;
  std::vector<bool> sounding(voices.size(), false);

  TickClock clock(pattern.tempoThousandths, pattern.ticksPerBeat);
  const int64_t lastRowTick =
      pattern.rows.empty() ? -1 : (pattern.loops - 1) * pattern.length + pattern.rows.back().tick;
  const int64_t lastRowSample = lastRowTick < 0 ? 0 : clock.StartSample(lastRowTick);

  SequencedSound sound;
  std::vector<float>& mix = sound.samples;
  int64_t soundEnd = 0;  // end of the last Render call that wrote samples
  float block[kSequencerBlock];
  std::size_t nextRow = 0;
  for (int64_t tick = 0;; ++tick) {
    const bool anySounding = std::find(sounding.begin(), sounding.end(), true) != sounding.end();
    if (tick > lastRowTick && !anySounding) break;
    if (static_cast<int64_t>(mix.size()) >= maxSamples) {
      sound.cut = true;
      break;
    }

    // This tick's blocks: the rows of this tick, no-value marks elsewhere.
    const int64_t tickInPass = tick % pattern.length;
    if (tickInPass == 0) nextRow = 0;
    while (tick <= lastRowTick && nextRow < pattern.rows.size() && pattern.rows[nextRow].tick == tickInPass) {
      const PatternRow& row = pattern.rows[nextRow];
      SequencedVoice& voice = *voices[static_cast<std::size_t>(row.voice)];
      for (const ResolvedSetting& s : resolved.rowSettings[nextRow]) voice.SetValue(s.index, s.value);
      if (row.volume != 0) voice.SetValue(triggerIndex, row.volume);
      ++nextRow;
    }
    for (SequencedVoice* voice : voices) voice->Apply();

    const int64_t tickStart = static_cast<int64_t>(mix.size());
    const int64_t tickSamples = std::min(clock.NextTickSamples(), maxSamples - tickStart);
    mix.resize(static_cast<std::size_t>(tickStart + tickSamples), 0.0f);
    for (int64_t done = 0; done < tickSamples;) {
      const auto count = static_cast<int32_t>(std::min<int64_t>(kSequencerBlock, tickSamples - done));
      float* out = mix.data() + tickStart + done;
      for (std::size_t v = 0; v < voices.size(); ++v) {
        sounding[v] = voices[v]->Render(block, count);
        if (!sounding[v]) continue;
        for (int32_t i = 0; i < count; ++i) out[i] += block[i];
        soundEnd = tickStart + done + count;
      }
      done += count;
    }
    if (progress) progress(static_cast<int64_t>(mix.size()));
  }
  if (!sound.cut) mix.resize(static_cast<std::size_t>(std::max(soundEnd, std::min(lastRowSample, static_cast<int64_t>(mix.size())))));
  return sound;
}

}  // namespace tobrin_document
