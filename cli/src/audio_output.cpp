/*
 * Works out which container and sample format a sound is written in, then writes it to a file or
 * to standard output. ChooseAudioTarget turns the path and options into a target, from which an
 * AudioWriter is built; Write then takes the samples block by block, and Finish ends the sound
 * once. A failed Write returns false and its reason stays in error_, which blocks later writes and
 * is thrown by Finish. A file grows under a temporary name and reaches its target only as the last
 * step of Finish.
 */
#include "cli/audio_output.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "cli/flac_stream.h"
#include "cli/output_coalescer.h"
#include "cli/temporary_file.h"
#include "cli/tool_error.h"
#include "cli/wav_stream_header.h"
#include "params/machine_rate.h"

namespace tobrin::cli {
namespace {

std::string Folder(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // A bare name such as kick.wav has no parent, and stat on an empty path would fail, so the
  // current folder is named explicitly.
  return parent.empty() ? "." : parent.string();
}

std::string LowerExtension(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  // tolower is undefined for negative values, which a plain char can hold for bytes above 127,
  // hence the unsigned parameter.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

std::optional<Container> ContainerOfType(const std::string& type) {
  if (type == "wav") return Container::Wav;
  if (type == "flac") return Container::Flac;
  if (type == "raw") return Container::Raw;
  return std::nullopt;
}

// libsndfile's reason without its "System error : " prefix and final stop.
std::string SoundFileReason(SNDFILE* file) {
  std::string reason = sf_strerror(file);
  const std::string prefix = "System error : ";
  if (reason.rfind(prefix, 0) == 0) reason.erase(0, prefix.size());
  if (!reason.empty() && reason.back() == '.') reason.pop_back();
  return reason;
}

// `text` cut to at most `limit` bytes, never inside a UTF-8 character.
std::string CutText(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text;
  // text[end] is the first byte cut off; while it continues a character, the cut moves back. With
  // a limit of 2, the bytes 61 C3 A9 are cut before C3, leaving only 61.
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// Bounds the stack buffers in Write, which splits longer input into pieces of this size.
constexpr std::size_t kChunk = kSequencerBlock;

}  // namespace

std::string AudioTarget::Name() const { return ToStandardOutput() ? "standard output" : path; }

void CheckOutputFolder(const std::string& path) {
  const std::string folder = Folder(path);
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0)
    throw ToolError("cannot write '" + path + "': folder '" + folder + "' does not exist", kExitFailure);
  if (!S_ISDIR(info.st_mode))
    throw ToolError("cannot write '" + path + "': '" + folder + "' is not a folder", kExitFailure);
  // A folder at the target would otherwise show up only at the final rename, after all the samples
  // were written.
  if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
    throw ToolError("cannot write '" + path + "': Is a directory", kExitFailure);
}

AudioTarget ChooseAudioTarget(const std::string& path, const std::string& typeName, const std::string& formatName) {
  AudioTarget target;
  target.path = path;
  std::optional<Container> type;
  if (!typeName.empty()) {
    type = ContainerOfType(typeName);
    if (!type) throw ToolError("unknown --type '" + typeName + "': expected wav, flac or raw", kExitUsage);
  }
  if (target.ToStandardOutput()) {
    // There is no name to judge by here, so only --type can change the default.
    target.container = type.value_or(Container::Wav);
  } else {
    const std::string extension = LowerExtension(path);
    // The extension includes its dot, so a name that ends in a bare dot has size 1 and gives no
    // type.
    const std::optional<Container> fromName = extension.size() > 1 ? ContainerOfType(extension.substr(1)) : std::nullopt;
    if (!fromName && !type)
      throw ToolError("cannot tell the file format of '" + path + "': expected a name ending in .wav, .flac or .raw",
                      kExitUsage);
    // An extension that is not recognised cannot contradict --type: out.bin with raw is accepted,
    // while out.wav with flac is refused.
    if (fromName && type && *fromName != *type)
      throw ToolError("--type " + typeName + " does not match the name '" + path + "'", kExitUsage);
    target.container = type ? *type : *fromName;
  }
  // The default for an empty format name. FLAC gets 24-bit because it cannot hold float.
  target.format = target.container == Container::Flac ? SampleFormat::Pcm24 : SampleFormat::Float;
  if (formatName == "float") {
    if (target.container == Container::Flac)
      throw ToolError("FLAC holds PCM only: use --format pcm16 or pcm24 for '" + target.Name() + "'", kExitUsage);
    target.format = SampleFormat::Float;
  } else if (formatName == "pcm16") {
    target.format = SampleFormat::Pcm16;
  } else if (formatName == "pcm24") {
    target.format = SampleFormat::Pcm24;
  } else if (!formatName.empty()) {
    throw ToolError("unknown --format '" + formatName + "': expected float, pcm16 or pcm24", kExitUsage);
  }
  // Comes last, so mistakes on the command line are reported with the usage status before the file
  // system is looked at.
  if (!target.ToStandardOutput()) CheckOutputFolder(path);
  return target;
}

// The ways of writing: libsndfile on a file's descriptor; on standard
// output (which libsndfile cannot stream), our own WAV header and encoded
// bytes, or libFLAC, through a CoalescedOutput.
class AudioWriter::Impl {
 public:
  Impl(const AudioTarget& target, const std::string& software, const std::string& comment) : target_(target) {
    int descriptor = STDOUT_FILENO;
    if (!target.ToStandardOutput()) {
      file_.emplace(target.path);
      descriptor = file_->Descriptor();
    }
    if (target.ToStandardOutput()) {
      stream_.emplace(STDOUT_FILENO);
      // The encoder writes through stream_, which therefore has to exist first. Raw output gets
      // neither encoder nor header.
      if (target.container == Container::Flac) flac_.emplace(target.format, *stream_);
      if (target.container == Container::Wav) {
        const std::vector<unsigned char> header = WavStreamHeader(target.format);
        stream_->Write(header.data(), header.size());
      }
      return;
    }
    SF_INFO info{};
    info.samplerate = static_cast<int>(tobrin::kMachineRate);
    info.channels = 1;
    const int subtype = target.format == SampleFormat::Float   ? SF_FORMAT_FLOAT
                        : target.format == SampleFormat::Pcm16 ? SF_FORMAT_PCM_16
                                                               : SF_FORMAT_PCM_24;
    const int major = target.container == Container::Wav ? SF_FORMAT_WAV
                      : target.container == Container::Flac ? SF_FORMAT_FLAC
                                                            : SF_FORMAT_RAW | SF_ENDIAN_LITTLE;
    info.format = major | subtype;
    // SF_FALSE leaves the descriptor open in sf_close, because the TemporaryFile owns it and
    // closes it itself.
    sound_ = sf_open_fd(descriptor, SFM_WRITE, &info, SF_FALSE);
    // Without a SNDFILE, the null pointer asks libsndfile why the open failed. The throw destroys
    // file_, which removes the temporary file.
    if (sound_ == nullptr) throw Failure(SoundFileReason(nullptr));
    // A float WAV's PEAK chunk carries the time of writing, so the same
    // render would never give the same bytes twice; the peak is reported
    // on stderr instead.
    sf_command(sound_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    // Raw output is samples only and has no place for texts.
    if (target.container != Container::Raw && !target.ToStandardOutput()) {
      sf_set_string(sound_, SF_STR_SOFTWARE, CutText(software, kMaxCommentBytes).c_str());
      sf_set_string(sound_, SF_STR_COMMENT, CutText(comment, kMaxCommentBytes).c_str());
    }
  }
  ~Impl() {
    // Still open only when Finish did not close it. This runs before the members are destroyed, so
    // the descriptor is still valid.
    if (sound_ != nullptr) sf_close(sound_);
  }

  bool Write(const float* samples, int32_t count) {
    if (!error_.empty()) return false;
    if (flac_) {
      for (int32_t i = 0; i < count; ++i) {
        // ToPcm counts clipping but not the peak, so the peak is taken here from the sample before
        // it is limited.
        report_.peak = std::max(report_.peak, std::fabs(static_cast<double>(samples[i])));
        const int32_t value = ToPcm(samples[i], target_.format, report_);
        if (!flac_->Write(&value, 1)) return Check(FlacReason());
      }
      return true;
    }
    if (stream_) {
      // Four bytes is the largest SampleBytes, that of float.
      unsigned char bytes[kChunk * 4];
      for (int32_t done = 0; done < count;) {
        const auto n = std::min<int32_t>(static_cast<int32_t>(kChunk), count - done);
        // Also updates the peak and clip count, so this path does not measure them itself.
        EncodeSamples(samples + done, n, target_.format, bytes, report_);
        if (!Check(stream_->Write(bytes, static_cast<std::size_t>(n) * SampleBytes(target_.format)))) return false;
        done += n;
      }
      return true;
    }
    // libsndfile takes float at full scale 1.0 and int at the 32-bit scale.
    for (int32_t done = 0; done < count;) {
      const auto n = std::min<int32_t>(static_cast<int32_t>(kChunk), count - done);
      sf_count_t written = 0;
      if (target_.format == SampleFormat::Float) {
        float chunk[kChunk];
        for (int32_t i = 0; i < n; ++i) {
          report_.peak = std::max(report_.peak, std::fabs(static_cast<double>(samples[done + i])));
          // Divides by 32768, a power of two, so 16384 becomes exactly 0.5.
          chunk[i] = samples[done + i] * 0x1p-15f;
        }
        written = sf_write_float(sound_, chunk, n);
      } else {
        int32_t chunk[kChunk];
        // Moves the PCM steps to the top of 32 bits: a 16-bit 1000 becomes 65536000. The largest
        // results, 32767 x 65536 and 8388607 x 256, still fit in int32_t.
        const int32_t shift = target_.format == SampleFormat::Pcm16 ? 65536 : 256;
        for (int32_t i = 0; i < n; ++i) {
          report_.peak = std::max(report_.peak, std::fabs(static_cast<double>(samples[done + i])));
          chunk[i] = ToPcm(samples[done + i], target_.format, report_) * shift;
        }
        written = sf_write_int(sound_, chunk, n);
      }
      // A short count is a failure too, not something to retry.
      if (written != n) return Check(SoundFileReason(sound_));
      done += n;
    }
    return true;
  }

  ClipReport Finish() {
    // Throwing here keeps an incomplete file from being moved into place.
    if (!error_.empty()) throw Failure(error_);
    if (sound_ != nullptr) {
      const int closed = sf_close(sound_);
      // Cleared before the result is tested, so the destructor does not close it a second time if
      // this throws.
      sound_ = nullptr;
      if (closed != 0) throw Failure("error while closing the file");
    }
    // The encoder may still hold samples, so it finishes before the stream is flushed.
    if (flac_ && !flac_->Finish()) Check(FlacReason());
    // Check also returns false for an error recorded earlier, so an encoder failure is thrown here
    // even when the flush itself succeeds.
    if (stream_ && !Check(stream_->Flush())) throw Failure(error_);
    // Last, once libsndfile has closed the sound and written what it still held.
    if (file_) file_->MoveIntoPlace();
    return report_;
  }

 private:
  // The stream's own failure, or the encoder's.
  std::string FlacReason() {
    // A failed write to the stream also makes the encoder fail, so the stream's more exact reason
    // is preferred.
    const std::string reason = stream_->Flush();
    return reason.empty() ? "the FLAC encoder failed" : reason;
  }
  // Records the first failure; false when `reason` is one.
  bool Check(const std::string& reason) {
    // Later failures are often consequences of the first, so they do not replace it.
    if (!reason.empty() && error_.empty()) error_ = reason;
    return error_.empty();
  }
  // Only builds the error; the callers throw it.
  ToolError Failure(const std::string& reason) const {
    return ToolError("cannot write " + (target_.ToStandardOutput() ? std::string("to standard output")
                                                                    : "'" + target_.path + "'") +
                         ": " + reason,
                     kExitFailure);
  }

  AudioTarget target_;
  std::optional<TemporaryFile> file_;
  std::optional<CoalescedOutput> stream_;  // everything on standard output
  // Declared after stream_ so that it is destroyed first, as it refers to that stream.
  std::optional<FlacStream> flac_;         // FLAC on standard output
  SNDFILE* sound_ = nullptr;
  std::string error_;
  ClipReport report_;
};

AudioWriter::AudioWriter(const AudioTarget& target, const std::string& software, const std::string& comment)
    : impl_(std::make_unique<Impl>(target, software, comment)) {}

// Defined here, where Impl is complete, as unique_ptr needs that to delete it. Without a
// successful Finish, the temporary file is removed.
AudioWriter::~AudioWriter() = default;

bool AudioWriter::Write(const float* samples, int32_t count) {
  if (!impl_->Write(samples, count)) return false;
  // Counts only blocks written in full; a block that fails part way adds nothing.
  samples_ += count;
  return true;
}

ClipReport AudioWriter::Finish() { return impl_->Finish(); }

}  // namespace tobrin::cli
