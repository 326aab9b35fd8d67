#include "cli/audio_output.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "cli/interrupt_cleanup.h"
#include "cli/tool_error.h"

namespace tobrin_cli {
namespace {

std::string Folder(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  return parent.empty() ? "." : parent.string();
}

std::string LowerExtension(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

// One sample rounded to a PCM step of `scale` (1 for pcm16, 256 for pcm24 on
// the 16-bit scale) and limited to the range of `bits`; counts clipping.
int32_t ToPcm(float sample, double scale, int bits, ClipReport& report) {
  const double high = std::ldexp(1.0, bits - 1) - 1.0;
  const double low = -std::ldexp(1.0, bits - 1);
  const double value = std::nearbyint(static_cast<double>(sample) * scale);
  if (value > high || value < low || std::isnan(value)) {
    ++report.clipped;
    return static_cast<int32_t>(std::isnan(value) ? 0.0 : std::clamp(value, low, high));
  }
  return static_cast<int32_t>(value);
}

// A libsndfile handle on a descriptor that this object closes itself, so
// that every path closes it exactly once.
class SoundFile {
 public:
  SoundFile(int descriptor, SF_INFO& info)
      : descriptor_(descriptor), file_(sf_open_fd(descriptor, SFM_WRITE, &info, SF_FALSE)) {}
  ~SoundFile() {
    if (file_ != nullptr) sf_close(file_);
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  SoundFile(const SoundFile&) = delete;
  SoundFile& operator=(const SoundFile&) = delete;
  SNDFILE* Get() const { return file_; }
  // Closes the file and its descriptor; false when either reports an error.
  bool Close() {
    const int result = sf_close(file_);
    file_ = nullptr;
    const int closed = ::close(descriptor_);
    descriptor_ = -1;
    return result == 0 && closed == 0;
  }

 private:
  int descriptor_;
  SNDFILE* file_;
};

}  // namespace

void CheckOutputFolder(const std::string& path) {
  const std::string folder = Folder(path);
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0)
    throw ToolError("cannot write '" + path + "': folder '" + folder + "' does not exist", kExitFailure);
  if (!S_ISDIR(info.st_mode))
    throw ToolError("cannot write '" + path + "': '" + folder + "' is not a folder", kExitFailure);
}

AudioTarget ChooseAudioTarget(const std::string& path, const std::string& formatName) {
  AudioTarget target;
  target.path = path;
  const std::string extension = LowerExtension(path);
  if (extension == ".wav") {
    target.container = SF_FORMAT_WAV;
    target.format = SampleFormat::Float;
  } else if (extension == ".flac") {
    target.container = SF_FORMAT_FLAC;
    target.format = SampleFormat::Pcm24;
  } else {
    throw ToolError("cannot tell the file format of '" + path + "': expected a name ending in .wav or .flac", kExitUsage);
  }
  if (formatName == "float") {
    if (target.container == SF_FORMAT_FLAC)
      throw ToolError("FLAC holds PCM only: use --format pcm16 or pcm24 for '" + path + "'", kExitUsage);
    target.format = SampleFormat::Float;
  } else if (formatName == "pcm16") {
    target.format = SampleFormat::Pcm16;
  } else if (formatName == "pcm24") {
    target.format = SampleFormat::Pcm24;
  } else if (!formatName.empty()) {
    throw ToolError("unknown --format '" + formatName + "': expected float, pcm16 or pcm24", kExitUsage);
  }
  CheckOutputFolder(path);
  return target;
}

int CreateTemporaryBeside(const std::string& path, std::string& tempPath) {
  const std::filesystem::path target(path);
  const std::filesystem::path folder = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
  std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  const int descriptor = ::mkstemp(pattern.data());
  if (descriptor < 0) throw ToolError("cannot write '" + path + "': " + std::strerror(errno), kExitFailure);
  tempPath = pattern;
  return descriptor;
}

void MoveIntoPlace(const std::string& tempPath, const std::string& path) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::chmod(tempPath.c_str(), 0666 & ~mask) != 0 || std::rename(tempPath.c_str(), path.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    std::remove(tempPath.c_str());
    throw ToolError("cannot write '" + path + "': " + reason, kExitFailure);
  }
}

ClipReport WriteAudio(const AudioTarget& target, const std::vector<float>& samples, const std::string& software,
                      const std::string& comment) {
  std::string tempPath;
  const int descriptor = CreateTemporaryBeside(target.path, tempPath);
  const InterruptCleanup cleanup(tempPath);
  auto fail = [&](const std::string& reason) {
    std::remove(tempPath.c_str());
    return ToolError("cannot write '" + target.path + "': " + reason, kExitFailure);
  };

  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 1;
  const int subtype = target.format == SampleFormat::Float   ? SF_FORMAT_FLOAT
                      : target.format == SampleFormat::Pcm16 ? SF_FORMAT_PCM_16
                                                             : SF_FORMAT_PCM_24;
  info.format = target.container | subtype;
  SoundFile file(descriptor, info);
  if (file.Get() == nullptr) throw fail(sf_strerror(nullptr));
  sf_set_string(file.Get(), SF_STR_SOFTWARE, software.c_str());
  sf_set_string(file.Get(), SF_STR_COMMENT, comment.c_str());

  ClipReport report;
  for (float s : samples) report.peak = std::max(report.peak, std::fabs(static_cast<double>(s)));
  constexpr std::size_t kChunk = 4096;
  for (std::size_t start = 0; start < samples.size(); start += kChunk) {
    const std::size_t count = std::min(kChunk, samples.size() - start);
    sf_count_t written = 0;
    if (target.format == SampleFormat::Float) {
      float chunk[kChunk];
      for (std::size_t i = 0; i < count; ++i) chunk[i] = samples[start + i] * 0x1p-15f;
      written = sf_write_float(file.Get(), chunk, static_cast<sf_count_t>(count));
    } else {
      // libsndfile's int samples are 32-bit scale: PCM values sit in the top bits.
      const bool is16 = target.format == SampleFormat::Pcm16;
      int32_t chunk[kChunk];
      for (std::size_t i = 0; i < count; ++i)
        chunk[i] = is16 ? ToPcm(samples[start + i], 1.0, 16, report) * 65536
                        : ToPcm(samples[start + i], 256.0, 24, report) * 256;
      written = sf_write_int(file.Get(), chunk, static_cast<sf_count_t>(count));
    }
    if (written != static_cast<sf_count_t>(count)) throw fail(sf_strerror(file.Get()));
  }
  if (!file.Close()) throw fail("error while closing the file");
  MoveIntoPlace(tempPath, target.path);
  return report;
}

}  // namespace tobrin_cli
