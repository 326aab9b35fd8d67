/*
 * Renders a note offline with the real engine and records what the window draws: samples,
 * frequency and gain tracks, peak and sweep summaries. RenderPicture sets up a voice, applies the
 * values with a trigger, then renders block by block until the voice ends or the time limit is
 * reached.
 */
#include "lv2ui/sound_picture.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/voice_state.h"
#include "params/parameter_block.h"
#include "params/parameter_table.h"

namespace tobrin::ui {

namespace {

// The sweep the engine set up: each sample the frequency moves by the rate
// and the rate is multiplied by 1 + curve.
SweepSummary Summarize(const VoiceState& voice, int k) {
  SweepSummary sweep;
  sweep.startHz = voice.startFrequency[k];
  const double rate = voice.sweepStart[k];
  const double factor = 1.0 + static_cast<double>(voice.sweepCurve[k]);
  // The closed form below needs a factor under 1, where the rate dies away; otherwise the start is
  // reported as the end.
  if (!(factor < 1.0) || rate == 0.0) {
    sweep.endHz = sweep.startHz;
    return sweep;
  }
  // The steps form a geometric series. A rate of -0.2 with a factor of 0.9999 falls by 0.2 /
  // 0.0001 = 2000 Hz in the limit.
  const double drop = -rate / (1.0 - factor);
  const double end = sweep.startHz - drop;
  double samples;
  if (end <= 0.0) {
    sweep.reachesZero = true;
    // Solves drop * (1 - factor^n) = start for n. From 1000 Hz with a drop of 2000, factor^n is
    // 0.5, so n is about 6931 samples.
    samples = std::log(1.0 - sweep.startHz / drop) / std::log(factor);
  } else {
    sweep.endHz = end;
    // The end is only approached, so the time given is when 5% of the way remains.
    samples = std::log(0.05) / std::log(factor);
  }
  sweep.seconds = samples / kPictureRate;
  return sweep;
}

}  // namespace

SoundPicture RenderPicture(const tobrin::document::ParameterValues& values) {
  SoundPicture picture;
  VoiceState voice;
  ConstructVoice(voice);
  SetupVoice(voice);
  ParameterBlock block;
  ClearParameterBlock(block);
  for (std::size_t i = 0; i < kParameterCount && i < values.size(); ++i) {
    if (i != kTriggerIndex && values[i] != kParameters[i].noValue)
      WriteParameter(block, i, static_cast<uint32_t>(values[i]));
  }
  WriteParameter(block, kTriggerIndex, static_cast<uint32_t>(kNominalVolume));
  ApplyParameters(voice, block);
  for (int k = 0; k < 3; ++k) {
    // Taken before rendering, because an oscillator may go inactive during the loop.
    picture.sounding[static_cast<std::size_t>(k)] = voice.active[k] != 0;
    picture.sweeps[static_cast<std::size_t>(k)] = Summarize(voice, k);
  }

  const auto limit = static_cast<std::size_t>(kMaximumSeconds * kPictureRate);
  // The fine part ends on a whole coarse block, so that the render stops
  // where the tool's own blocks of 256 would, or up to one block before.
  const auto fine = (static_cast<std::size_t>(kFineTrackSeconds * kPictureRate) + kCoarseTrackStep - 1) /
                    kCoarseTrackStep * kCoarseTrackStep;
  float buffer[kCoarseTrackStep];
  while (picture.samples.size() < limit) {
    const std::size_t step = picture.samples.size() < fine ? kTrackStep : kCoarseTrackStep;
    const auto count = static_cast<int32_t>(std::min(step, limit - picture.samples.size()));
    if (!RenderVoice(voice, buffer, count)) break;
    picture.samples.insert(picture.samples.end(), buffer, buffer + count);
    // Each track point is stamped with the sample count after its block, since the voice state
    // read below is that of the block's end.
    picture.trackAt.push_back(static_cast<uint32_t>(picture.samples.size()));
    for (std::size_t k = 0; k < 3; ++k) {
      const bool on = voice.active[k] != 0;
      picture.frequency[k].push_back(on ? voice.frequency[k] : 0.0f);
      picture.gain[k].push_back(on ? voice.amplitude[k] : 0.0f);
    }
  }
  // Both tests are needed: a note that ends just at the limit is complete, not cut.
  picture.cut = picture.samples.size() >= limit && voice.playing != 0;
  for (const float sample : picture.samples) picture.peak = std::max(picture.peak, std::abs(static_cast<double>(sample)));
  return picture;
}

}  // namespace tobrin::ui
