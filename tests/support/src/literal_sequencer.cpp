/*
 * Renders a pattern into one float mix, tick by tick. At each tick the due rows set values on
 * their voices, every voice applies them, and the voices then render the tick in blocks that are
 * summed. The loop ends when the last row has passed and all voices are silent, or at maxSamples.
 */
#include "test_support/literal_sequencer.h"

#include <algorithm>

#include "document/tick_clock.h"

namespace tobrin::document {

std::vector<float> LiteralSequence(const ResolvedPattern& resolved, const std::vector<SequencedVoice*>& voices,
                                   int triggerIndex, int64_t maxSamples) {
  const Pattern& pattern = *resolved.pattern;
  std::vector<bool> sounding(voices.size(), false);
  TickClock clock(pattern.tempoThousandths, pattern.ticksPerBeat);
  // With 2 loops of 16 ticks and the last row at tick 12, this is 16 + 12 = 28.
  const int64_t lastRowTick = (pattern.loops - 1) * pattern.length + pattern.rows.back().tick;
  const int64_t lastRowSample = clock.StartSample(lastRowTick);
  std::vector<float> mix;
  int64_t soundEnd = 0;
  bool cut = false;
  float block[kSequencerBlock];
  std::size_t nextRow = 0;
  for (int64_t tick = 0;; ++tick) {
    if (tick > lastRowTick && std::find(sounding.begin(), sounding.end(), true) == sounding.end()) break;
    if (static_cast<int64_t>(mix.size()) >= maxSamples) {
      cut = true;
      break;
    }
    const int64_t tickInPass = tick % pattern.length;
    if (tickInPass == 0) nextRow = 0;
    while (tick <= lastRowTick && nextRow < pattern.rows.size() && pattern.rows[nextRow].tick == tickInPass) {
      const PatternRow& row = pattern.rows[nextRow];
      SequencedVoice& voice = *voices[static_cast<std::size_t>(row.voice)];
      for (const ResolvedSetting& s : resolved.rowSettings[nextRow]) voice.SetValue(s.index, s.value);
      // Volume 0 changes settings without triggering.
      if (row.volume != 0) voice.SetValue(triggerIndex, row.volume);
      ++nextRow;
    }
    for (SequencedVoice* voice : voices) voice->Apply();
    const int64_t tickStart = static_cast<int64_t>(mix.size());
    const int64_t tickSamples = std::min(clock.NextTickSamples(), maxSamples - tickStart);
    mix.resize(static_cast<std::size_t>(tickStart + tickSamples), 0.0f);
    for (int64_t done = 0; done < tickSamples;) {
      const auto count = static_cast<int32_t>(std::min<int64_t>(kSequencerBlock, tickSamples - done));
      for (std::size_t v = 0; v < voices.size(); ++v) {
        sounding[v] = voices[v]->Render(block, count);
        // A silent voice adds nothing; the shared block may still hold another voice's samples.
        if (!sounding[v]) continue;
        for (int32_t i = 0; i < count; ++i) mix[static_cast<std::size_t>(tickStart + done + i)] += block[i];
        soundEnd = tickStart + done + count;
      }
      done += count;
    }
  }
  // An uncut mix loses the silence after the last sounding block, but is not shortened to before
  // the last row's start.
  if (!cut) mix.resize(static_cast<std::size_t>(std::max(soundEnd, std::min(lastRowSample, static_cast<int64_t>(mix.size())))));
  return mix;
}

}  // namespace tobrin::document
