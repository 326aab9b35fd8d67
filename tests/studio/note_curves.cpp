// Each oscillator's frequency and gain at every sample of one note, read
// from the native engine between samples, for the browser tests to compare
// the page's curves with: the note renders in calls of 256 samples (as
// `tobrin render` renders it), each split into parts of one sample; the
// samples are checked against whole calls. Writes 6 raw native floats per
// sample (frequencies of oscillators 1-3 in Hz, then their gains, 0 where
// the oscillator does not sound), COUNT samples at most.
//
//   tobrin_note_curves VOLUME COUNT OUT.f32 VALUE...   (one value per parameter, host order)
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "params/parameter_block.h"
#include "params/parameter_table.h"

namespace {

constexpr int32_t kBlock = 256;

tobrin::VoiceState StartNote(const std::vector<long>& values, long volume) {
  tobrin::VoiceState voice;
  tobrin::ConstructVoice(voice);
  tobrin::SetupVoice(voice);
  tobrin::ParameterBlock block;
  tobrin::ClearParameterBlock(block);
  for (std::size_t i = 0; i < tobrin::kParameterCount; ++i)
    if (i != tobrin::kTriggerIndex && values[i] != static_cast<long>(tobrin::kParameters[i].noValue))
      tobrin::WriteParameter(block, i, static_cast<uint32_t>(values[i]));
  tobrin::WriteParameter(block, tobrin::kTriggerIndex, static_cast<uint32_t>(volume));
  tobrin::ApplyParameters(voice, block);
  return voice;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "tobrin_note_curves: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 + static_cast<int>(tobrin::kParameterCount))
    return Fail("usage: tobrin_note_curves VOLUME COUNT OUT.f32 VALUE... (one per parameter)");
  const long volume = std::strtol(argv[1], nullptr, 10);
  const long count = std::strtol(argv[2], nullptr, 10);
  std::vector<long> values;
  for (int i = 4; i < argc; ++i) values.push_back(std::strtol(argv[i], nullptr, 10));

  tobrin::VoiceState parts = StartNote(values, volume);
  tobrin::VoiceState whole = parts;
  std::vector<float> out;
  float partSamples[kBlock], wholeSamples[kBlock];
  for (long at = 0; at < count; at += kBlock) {
    const bool playing = parts.playing != 0;
    for (int32_t n = 0; n < kBlock && at + n < count; ++n) {
      for (int k = 0; k < 3; ++k) out.push_back(playing && parts.active[k] != 0 ? parts.frequency[k] : 0.0f);
      for (int k = 0; k < 3; ++k) out.push_back(playing && parts.active[k] != 0 ? parts.amplitude[k] : 0.0f);
      if (playing) tobrin::RenderVoicePart(parts, partSamples + n, 1);
    }
    if (!playing) continue;
    // Completes the call and checks it against one whole call.
    const long written = std::min<long>(kBlock, count - at);
    for (int32_t n = static_cast<int32_t>(written); n < kBlock; ++n) tobrin::RenderVoicePart(parts, partSamples + n, 1);
    tobrin::EndRenderVoice(parts);
    tobrin::RenderVoice(whole, wholeSamples, kBlock);
    if (std::memcmp(partSamples, wholeSamples, sizeof partSamples) != 0 || parts.playing != whole.playing)
      return Fail("a call rendered in parts differs from the whole call at sample " + std::to_string(at));
  }
  std::ofstream file(argv[3], std::ios::binary);
  file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size() * sizeof(float)));
  if (!file) return Fail(std::string("cannot write '") + argv[3] + "'");
  return 0;
}
