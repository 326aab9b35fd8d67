// Writes mono 44100 Hz sound as it is made: to a file through libsndfile,
// never leaving a half-written file behind (a temporary file beside the
// target, renamed into place once complete), or to standard output.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cli/document_names.h"
#include "cli/sample_encoding.h"
#include "document/pattern_sequencer.h"

namespace tobrin::cli {

enum class Container { Wav, Flac, Raw };

// The path that stands for standard output.
inline constexpr char kStandardStream[] = "-";

struct AudioTarget {
  std::string path;  // kStandardStream: standard output
  Container container = Container::Wav;
  SampleFormat format = SampleFormat::Float;
  bool ToStandardOutput() const { return path == kStandardStream; }
  // The name for messages: the path, or "standard output".
  std::string Name() const;
};

// The target for `path` with `typeName` ("wav", "flac", "raw", or "": from
// the extension, any case, of a file, WAV for standard output) and
// `formatName` ("float", "pcm16", "pcm24", or "" for the container's
// default: float for WAV and raw, pcm24 for FLAC). Throws ToolError (usage)
// for an unknown extension or type, a type that contradicts the extension,
// or a format the container cannot hold; (failure) when the folder of the
// file does not exist or the name is taken by a folder.
AudioTarget ChooseAudioTarget(const std::string& path, const std::string& typeName, const std::string& formatName);

// Fails with ToolError (failure) unless the folder that would hold `path`
// exists and is a folder and `path` itself is not a folder.
void CheckOutputFolder(const std::string& path);

// Longest comment written into a file; longer ones are cut at a character.
inline constexpr std::size_t kMaxCommentBytes = 2000;

// A sink that writes the samples it receives (16-bit scale) to its target.
// The file (or the stream's header) is opened at construction, so that an
// unwritable target fails before any rendering. Write returns false after a
// failure; Finish then throws its reason. Float output holds the samples
// scaled by 2^-15 (full scale 1.0), which keeps every bit of the sample's
// mantissa; PCM holds them rounded to the format's steps and limited to its
// range. Files record `software` and `comment` in their strings.
class AudioWriter final : public SampleSink {
 public:
  AudioWriter(const AudioTarget& target, const std::string& software, const std::string& comment);
  ~AudioWriter() override;
  AudioWriter(const AudioWriter&) = delete;
  AudioWriter& operator=(const AudioWriter&) = delete;

  bool Write(const float* samples, int32_t count) override;
  // Completes the file and moves it into place (or flushes the stream).
  // Throws ToolError (failure) with the reason when anything failed; then
  // nothing is left at the target or in the temporary file.
  ClipReport Finish();
  int64_t Samples() const { return samples_; }

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
  int64_t samples_ = 0;
};

}  // namespace tobrin::cli
