// One WAV file of a sample pack, written straight into the pack's own
// temporary folder (the folder as a whole is what appears complete or not
// at all), from any thread.
#pragma once

#include <cstdint>
#include <string>

#include <sndfile.h>

#include "cli/file_sync_batch.h"

namespace tobrin::cli {

class PackSampleFile {
 public:
  // Creates `path` as a 44100 Hz mono 32-bit float WAV with `software` and
  // `comment` in its strings. Errors name `shownPath` (where the file will
  // be once the pack is complete) and the system's reason.
  PackSampleFile(const std::string& path, const std::string& shownPath, const std::string& software,
                 const std::string& comment);
  ~PackSampleFile();
  PackSampleFile(const PackSampleFile&) = delete;
  PackSampleFile& operator=(const PackSampleFile&) = delete;

  // Appends `count` samples at full scale 1.0. Throws ToolError (failure).
  void Write(const float* samples, int32_t count);
  // Completes the file and hands it to `syncs`, which puts it on the disk.
  // Throws ToolError (failure).
  void Finish(FileSyncBatch& syncs);

 private:
  [[noreturn]] void Fail(const std::string& reason) const;

  std::string shownPath_;
  int descriptor_ = -1;
  SNDFILE* sound_ = nullptr;
};

}  // namespace tobrin::cli
