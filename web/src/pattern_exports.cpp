// Patterns: parsed, edited, written back and rendered by the document
// library's sequencer over studio voices, as `tobrin render` plays them
// over module instances; the loop the page plays is folded by the tool's
// own loop folding, so it is the file `tobrin render --loopable` writes.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/loop_pass.h"
#include "instrument/kit_pattern.h"
#include "document/pattern_file.h"
#include "document/pattern_sequencer.h"
#include "document/pattern_text.h"
#include "params/parameter_table.h"
#include "sound_sources.h"
#include "studio_results.h"
#include "studio_voice.h"

namespace {

namespace doc = tobrin::document;
using tobrin::studio::OpenKit;

std::optional<doc::Pattern> gPattern;  // the open pattern, as edited
std::optional<OpenKit> gKit;           // its kit, if it names one
std::string gPatternPath;
bool gPatternCut = false;  // the last pattern render reached its length limit
bool gLastMuted = false;   // the last pattern render's muting, for its loop
std::vector<bool> gUnheard;  // voices muted in the grid (mute and solo): played, not heard

// A voice played as the pattern plays it, whose samples are not heard: its
// note still runs (and chokes its group) as in the file.
class UnheardVoice final : public doc::SequencedVoice {
 public:
  explicit UnheardVoice(doc::SequencedVoice& inner) : inner_(inner) {}
  void SetValue(int index, int64_t value) override { inner_.SetValue(index, value); }
  void Apply() override { inner_.Apply(); }
  bool Render(float* buffer, int32_t count) override {
    const bool sounding = inner_.Render(buffer, count);
    std::fill(buffer, buffer + count, 0.0f);
    return sounding;
  }

 private:
  doc::SequencedVoice& inner_;
};

// Appends what it is given to `samples` (reserved beforehand).
class VectorSink final : public doc::SampleSink {
 public:
  explicit VectorSink(std::vector<float>& samples) : samples_(samples) {}
  bool Write(const float* samples, int32_t count) override {
    samples_.insert(samples_.end(), samples, samples + count);
    return true;
  }

 private:
  std::vector<float>& samples_;
};

// The open pattern's row of voice `voice` at `tick`, or rows.end().
std::vector<doc::PatternRow>::iterator FindRow(int32_t voice, int64_t tick) {
  auto& rows = gPattern->rows;
  return std::find_if(rows.begin(), rows.end(), [&](const doc::PatternRow& r) { return r.voice == voice && r.tick == tick; });
}

bool ValidCell(int32_t voice, int32_t tick) {
  return gPattern && voice >= 0 && voice < static_cast<int32_t>(gPattern->voices.size()) && tick >= 0 &&
         tick < gPattern->length;
}

}  // namespace

namespace {

// Streams the open pattern into `sink` as `tobrin render` plays it, for
// `length`; with `muted`, the voices set unheard render silence. Nothing
// when no pattern is open or it does not resolve (studio_error() says why).
std::optional<doc::StreamedSound> StreamOpenPattern(doc::SampleSink& sink, const doc::SequenceLength& length, bool muted) {
  if (!gPattern) {
    tobrin::studio::SetError("no pattern is open");
    return std::nullopt;
  }
  const auto resolved = tobrin::studio::ResolvePattern(*gPattern, gKit ? &*gKit : nullptr, gPatternPath);
  if (!resolved.Ok()) {
    tobrin::studio::SetError(resolved.Error().Text());
    return std::nullopt;
  }
  std::vector<std::unique_ptr<tobrin::studio::EngineVoice>> voices;
  std::vector<doc::SequencedVoice*> sequenced;
  for (const doc::ParameterValues& values : resolved.Value().voiceValues) {
    voices.push_back(std::make_unique<tobrin::studio::EngineVoice>(values));
    sequenced.push_back(voices.back().get());
  }
  const int trigger = static_cast<int>(tobrin::kTriggerIndex);
  std::vector<std::unique_ptr<UnheardVoice>> unheard;
  for (std::size_t v = 0; v < sequenced.size() && muted; ++v) {
    if (v >= gUnheard.size() || !gUnheard[v]) continue;
    unheard.push_back(std::make_unique<UnheardVoice>(*sequenced[v]));
    sequenced[v] = unheard.back().get();
  }
  // Pads play at their level, with their choke group, as the tool plays them.
  return tobrin::instrument::StreamKitPattern(resolved.Value(), sequenced, trigger, gKit ? &gKit->kit : nullptr, length,
                                              sink);
}

}  // namespace

extern "C" {

// Opens pattern text as the pattern the calls below read, edit and render;
// 0 on error (studio_error() holds "path:line:column: message", as `tobrin
// render` gives it), leaving the open pattern as it was. Voices and kits
// name shipped presets and kits by name. A pattern without rows, which the
// tool refuses, opens only with `allowEmpty` (a grid being filled).
EMSCRIPTEN_KEEPALIVE int32_t studio_pattern_open(const char* text, const char* path, int32_t allowEmpty) {
  const std::string newPath = path;
  auto parsed = doc::ParsePattern(text, newPath);
  std::optional<doc::FileError> error;
  std::optional<OpenKit> kit;
  if (!parsed.Ok()) {
    error = parsed.Error();
  } else if (parsed.Value().rows.empty() && allowEmpty == 0) {
    error = doc::FileError{newPath, 0, 0, "the pattern has no rows"};
  } else {
    if (!parsed.Value().kit.empty()) {
      auto loaded = tobrin::studio::LoadPatternKit(parsed.Value(), newPath);
      if (loaded.Ok())
        kit = std::move(loaded.Value());
      else
        error = loaded.Error();
    }
    if (!error) {
      const auto resolved = tobrin::studio::ResolvePattern(parsed.Value(), kit ? &*kit : nullptr, newPath);
      if (!resolved.Ok()) error = resolved.Error();
    }
  }
  if (error) {
    tobrin::studio::SetError(error->Text());
    return 0;
  }
  if (newPath != gPatternPath || !gPattern || gPattern->voices.size() != parsed.Value().voices.size()) gUnheard.clear();
  gPatternPath = newPath;
  gPattern = std::move(parsed.Value());
  gUnheard.resize(gPattern->voices.size(), false);
  gKit = std::move(kit);
  return 1;
}

EMSCRIPTEN_KEEPALIVE int32_t studio_pattern_voice_count() { return gPattern ? static_cast<int32_t>(gPattern->voices.size()) : 0; }
EMSCRIPTEN_KEEPALIVE const char* studio_pattern_voice_name(int32_t v) {
  return gPattern && v >= 0 && v < studio_pattern_voice_count() ? gPattern->voices[static_cast<std::size_t>(v)].name.c_str() : "";
}
// The preset a voice names ("" for none).
EMSCRIPTEN_KEEPALIVE const char* studio_pattern_voice_preset(int32_t v) {
  return gPattern && v >= 0 && v < studio_pattern_voice_count() ? gPattern->voices[static_cast<std::size_t>(v)].preset.c_str() : "";
}
// Ticks in one pass, ticks per beat, passes, and the tempo in thousandths of a BPM.
EMSCRIPTEN_KEEPALIVE int32_t studio_pattern_length() { return gPattern ? static_cast<int32_t>(gPattern->length) : 0; }
EMSCRIPTEN_KEEPALIVE int32_t studio_pattern_ticks_per_beat() { return gPattern ? gPattern->ticksPerBeat : 0; }
EMSCRIPTEN_KEEPALIVE int32_t studio_pattern_loops() { return gPattern ? gPattern->loops : 0; }
EMSCRIPTEN_KEEPALIVE int32_t studio_pattern_tempo() { return gPattern ? static_cast<int32_t>(gPattern->tempoThousandths) : 0; }

// The cell of voice `v` at `tick`: -1 no row, 0 a row of settings only,
// otherwise the hit's volume (1..255).
EMSCRIPTEN_KEEPALIVE int32_t studio_pattern_cell(int32_t v, int32_t tick) {
  if (!ValidCell(v, tick)) return -1;
  const auto row = FindRow(v, tick);
  return row == gPattern->rows.end() ? -1 : row->volume;
}
// Whether the row of voice `v` at `tick` changes settings.
EMSCRIPTEN_KEEPALIVE int32_t studio_pattern_cell_has_settings(int32_t v, int32_t tick) {
  if (!ValidCell(v, tick)) return 0;
  const auto row = FindRow(v, tick);
  return row != gPattern->rows.end() && !row->settings.empty() ? 1 : 0;
}

// Sets the hit of voice `v` at `tick` to `volume` (1..255), or removes it
// (0): a row that also changes settings stays as a row of settings only.
// Rows stay in tick order. 0 for a cell or volume out of range.
EMSCRIPTEN_KEEPALIVE int32_t studio_pattern_set_hit(int32_t v, int32_t tick, int32_t volume) {
  if (!ValidCell(v, tick) || volume < 0 || volume > 255) return 0;
  auto& rows = gPattern->rows;
  const auto row = FindRow(v, tick);
  if (row != rows.end()) {
    if (volume == 0 && row->settings.empty())
      rows.erase(row);
    else
      row->volume = volume;
    return 1;
  }
  if (volume == 0) return 1;
  doc::PatternRow added;
  added.tick = tick;
  added.voice = v;
  added.volume = volume;
  const auto after = std::find_if(rows.begin(), rows.end(), [&](const doc::PatternRow& r) { return r.tick > tick; });
  rows.insert(after, std::move(added));
  return 1;
}

// Whether voice `v` is heard in the renders that ask for it (mute, solo);
// the pattern's text is not changed.
EMSCRIPTEN_KEEPALIVE void studio_pattern_set_heard(int32_t v, int32_t heard) {
  if (gPattern && v >= 0 && v < static_cast<int32_t>(gUnheard.size())) gUnheard[static_cast<std::size_t>(v)] = heard == 0;
}

// The open pattern's voice `v`'s start values (host order), or null.
EMSCRIPTEN_KEEPALIVE int32_t* studio_pattern_voice_values(int32_t v) {
  static int32_t values[tobrin::kParameterCount];
  if (!gPattern || v < 0 || v >= studio_pattern_voice_count()) return nullptr;
  const auto resolved = tobrin::studio::ResolvePattern(*gPattern, gKit ? &*gKit : nullptr, gPatternPath);
  if (!resolved.Ok()) return nullptr;
  const auto& start = resolved.Value().voiceValues[static_cast<std::size_t>(v)];
  for (std::size_t i = 0; i < tobrin::kParameterCount; ++i) values[i] = static_cast<int32_t>(start[i]);
  return values;
}

// The number of the open pattern's rows (0: the tool refuses it).
EMSCRIPTEN_KEEPALIVE int32_t studio_pattern_row_count() { return gPattern ? static_cast<int32_t>(gPattern->rows.size()) : 0; }

// The open pattern as pattern file text.
EMSCRIPTEN_KEEPALIVE const char* studio_pattern_text() { return gPattern ? tobrin::studio::Keep(doc::PatternText(*gPattern)) : ""; }

// Renders the open pattern as `tobrin render` does, at most `maxSamples`,
// into studio_samples(); returns the sample count, -1 on error (studio_error()).
// With `muted`, the voices set unheard render silence.
EMSCRIPTEN_KEEPALIVE int32_t studio_pattern_render(int32_t maxSamples, int32_t muted) {
  std::vector<float>& samples = tobrin::studio::RenderedSamples();
  samples.clear();
  gPatternCut = false;
  gLastMuted = muted != 0;
  samples.reserve(static_cast<std::size_t>(std::max(maxSamples, 0)));  // one allocation, no copies
  VectorSink sink(samples);
  const auto sound = StreamOpenPattern(sink, doc::SequenceLength{maxSamples, false}, gLastMuted);
  if (!sound) return -1;
  gPatternCut = sound->cut;
  return static_cast<int32_t>(samples.size());
}
// Whether the last pattern render stopped at its length limit while sounding.
EMSCRIPTEN_KEEPALIVE int32_t studio_pattern_cut() { return gPatternCut ? 1 : 0; }
// The first sample after the open pattern's passes: the loop's length.
EMSCRIPTEN_KEEPALIVE int32_t studio_pattern_passes_samples() {
  return gPattern ? static_cast<int32_t>(doc::PassesEndSample(*gPattern)) : 0;
}

// The loop `tobrin render --loopable` writes of the open pattern: the
// passes' length, as they play the second time through, what rings on from
// the first cut where the loop cuts it. Rendered with the last render's
// muting into studio_samples(); returns its length.
EMSCRIPTEN_KEEPALIVE int32_t studio_pattern_fold_loop() {
  std::vector<float>& samples = tobrin::studio::RenderedSamples();
  samples.clear();
  const int64_t length = gPattern ? doc::PassesEndSample(*gPattern) : 0;
  if (length <= 0) return 0;
  const int64_t start = doc::LoopPassStart(*gPattern, 1);
  samples.reserve(static_cast<std::size_t>(length));
  VectorSink sink(samples);
  doc::LoopWindow loop(start, length, sink);
  if (!StreamOpenPattern(loop, doc::SequenceLength{start + length, true}, gLastMuted)) return 0;
  loop.Finish();
  return static_cast<int32_t>(samples.size());
}

}  // extern "C"
