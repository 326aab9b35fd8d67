/*
 * Loads the kits for live play from a kit file, a folder of them, or a single sound written out as
 * a one-pad kit. The three ways meet in LoadText, so they share one parser and one set of rules. A
 * load carries either a kit or an error text, and a kit that fails does not keep the folder's
 * others from loading.
 */
#include "cli/live_kit.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "document/kit_file.h"
#include "instrument/kit_loading.h"

namespace tobrin::cli {
namespace {

// The values are compared byte by byte, so two pads are the same only when their parameters match
// exactly.
bool SamePad(const tobrin::instrument::KitPadData& a, const tobrin::instrument::KitPadData& b) {
  return std::memcmp(a.values.bytes, b.values.bytes, sizeof a.values.bytes) == 0 && a.note == b.note &&
         a.chokeGroup == b.chokeGroup && a.levelDb == b.levelDb && a.pan == b.pan;
}

// The kit in `text` read from `path`, with its channels.
LiveKitLoad LoadText(const std::string& text, const std::string& path, const std::string& presetFolder) {
  // load.kit stays empty on both error returns; callers test it before use.
  LiveKitLoad load;
  load.path = path;
  const auto built = tobrin::instrument::BuildKit(text, path, presetFolder);
  if (!built.Ok()) {
    load.error = built.Error().Text();
    return load;
  }
  // The channels, which the instrument's data does not carry: the text
  // parsed once more (it parsed above, presets included).
  const auto parsed = tobrin::document::ParseKit(text, path);
  if (!parsed.Ok()) {
    load.error = parsed.Error().Text();
    return load;
  }
  LiveKit kit;
  kit.data = built.Value();
  kit.kitChannel = static_cast<uint8_t>(parsed.Value().channel);
  // Bounded by both counts, so a pad without a parsed line keeps its default channel.
  for (std::size_t p = 0; p < parsed.Value().pads.size() && p < tobrin::instrument::kKitPads; ++p)
    kit.padChannel[p] = static_cast<uint8_t>(parsed.Value().pads[p].channel);
  load.kit = kit;
  return load;
}

LiveKitLoad LoadFile(const std::string& path, const std::string& presetFolder) {
  const auto text = tobrin::instrument::ReadKitText(path);
  if (!text.Ok()) {
    LiveKitLoad load;
    load.path = path;
    load.error = text.Error().message;  // it names the file
    return load;
  }
  return LoadText(text.Value(), path, presetFolder);
}

// One sound as a kit of one pad, the preset and settings on its line, so
// that it is read by the same rules as a kit's pad.
LiveKitLoad LoadSound(const LiveKitSource& source) {
  // A relative path with a slash is made absolute, since the text has no kit file whose folder it
  // could be relative to: "sounds/a" run in /tmp becomes "/tmp/sounds/a". A bare name is passed on
  // unchanged.
  std::string preset = source.preset;
  if (!preset.empty() && preset.find('/') != std::string::npos && preset.front() != '/')
    preset = std::filesystem::absolute(preset).string();
  const int note = source.note >= 0 ? source.note : 60;
  // Note 36, preset "kick" and the setting "x=2" give the line "pad sound 36 kick x=2".
  std::string text = "tobrin-kit 1\npad sound " + std::to_string(note);
  if (!preset.empty()) text += " " + preset;
  for (const std::string& setting : source.settings) text += " " + setting;
  text += "\n";
  LiveKitLoad load = LoadText(text, "the command line", source.presetFolder);
  // Without a given note the pad sits on 60 and incoming notes are played as 60, so the whole
  // keyboard triggers it.
  if (load.kit && source.note < 0) load.kit->everyNoteAs = static_cast<int16_t>(note);
  return load;
}

}  // namespace

bool LiveKit::operator==(const LiveKit& other) const {
  if (data.padCount != other.data.padCount || padChannel != other.padChannel || kitChannel != other.kitChannel ||
      everyNoteAs != other.everyNoteAs)
    return false;
  // Both kits have the same padCount here, so one bound serves for both; unused pads are not
  // compared.
  for (std::size_t p = 0; p < data.padCount; ++p)
    if (!SamePad(data.pads[p], other.data.pads[p])) return false;
  return true;
}

std::vector<LiveKitLoad> LoadLiveKits(const LiveKitSource& source) {
  std::vector<LiveKitLoad> loads;
  switch (source.kind) {
    case LiveKitSource::Kind::kKitFile:
      loads.push_back(LoadFile(source.path, source.presetFolder));
      break;
    case LiveKitSource::Kind::kSound:
      loads.push_back(LoadSound(source));
      break;
    case LiveKitSource::Kind::kKitFolder: {
      std::vector<std::string> files;
      std::error_code error;
      // Errors go to `error` instead of throwing: a folder that cannot be read gives no files, and
      // a failure midway keeps those found so far.
      for (std::filesystem::directory_iterator entry(source.path, error), end; !error && entry != end;
           entry.increment(error)) {
        if (entry->path().extension() == ".kit") files.push_back(entry->path().string());
      }
      // Directory order is unspecified, so sorting keeps the list stable between loads. It
      // compares text: "kit10.kit" comes before "kit2.kit".
      std::sort(files.begin(), files.end());
      for (const std::string& file : files) loads.push_back(LoadFile(file, source.presetFolder));
      break;
    }
  }
  return loads;
}

std::string LiveKitName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

}  // namespace tobrin::cli
