// Writes mono 44100 Hz sound files through libsndfile, never leaving a
// half-written file behind: the data goes to a temporary file in the
// target folder, which is renamed into place only once complete.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tobrin_cli {

enum class SampleFormat { Float, Pcm16, Pcm24 };

struct AudioTarget {
  std::string path;
  int container = 0;  // SF_FORMAT_WAV or SF_FORMAT_FLAC
  SampleFormat format = SampleFormat::Float;
};

// The target for `path` (the container from its extension, .wav or .flac)
// and `formatName` ("float", "pcm16", "pcm24", or "" for the container's
// default: float for WAV, pcm24 for FLAC). Throws ToolError (usage) for an
// unknown extension or a format the container cannot hold, and (failure)
// when the folder of `path` does not exist.
AudioTarget ChooseAudioTarget(const std::string& path, const std::string& formatName);

// Fails with ToolError (failure) unless the folder that would hold `path`
// exists and is a folder.
void CheckOutputFolder(const std::string& path);

struct ClipReport {
  int64_t clipped = 0;  // samples beyond the PCM format's range
  double peak = 0;      // largest magnitude, 16-bit scale
};

// Writes `samples` (16-bit scale) to `target`, recording `software` and
// `comment` in the file's strings. Float files hold the samples scaled by
// 2^-15 (full scale 1.0), which keeps every bit of the sample's mantissa;
// PCM files hold them rounded to the format's steps and limited to its
// range. Throws ToolError (failure) when the file cannot be written; then
// nothing is left at `target.path` or in the temporary file.
ClipReport WriteAudio(const AudioTarget& target, const std::vector<float>& samples, const std::string& software,
                      const std::string& comment);

// A temporary file beside `path` (".NAME.XXXXXX", created with mode 0600);
// returns its descriptor and sets `tempPath`. Throws ToolError (failure).
int CreateTemporaryBeside(const std::string& path, std::string& tempPath);

// Gives the temporary file the permissions of a newly created file and
// renames it to `path`; on failure removes it and throws ToolError.
void MoveIntoPlace(const std::string& tempPath, const std::string& path);

}  // namespace tobrin_cli
