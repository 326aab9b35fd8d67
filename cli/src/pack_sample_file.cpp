/*
 * Writes one mono float WAV file through libsndfile, at the machine's sample rate. The constructor
 * opens a descriptor and a sound on top of it, Write appends samples, and Finish closes the sound
 * and passes the still open descriptor to the sync batch. Finish gives up both handles, so no
 * Write may follow it. Failures go through Fail, which throws a ToolError with the shown path, not
 * the one opened.
 */
#include "cli/pack_sample_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/audio_output.h"
#include "cli/tool_error.h"
#include "params/machine_rate.h"

namespace tobrin::cli {
namespace {

// `text` cut to at most `limit` bytes, at a UTF-8 character boundary.
std::string Cut(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

PackSampleFile::PackSampleFile(const std::string& path, const std::string& shownPath, const std::string& software,
                               const std::string& comment)
    : shownPath_(shownPath) {
  // O_EXCL makes the open fail when the path already exists, so an existing file is not
  // overwritten.
  descriptor_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (descriptor_ < 0) Fail(std::strerror(errno));
  SF_INFO info{};
  info.samplerate = static_cast<int>(tobrin::kMachineRate);
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  // SF_FALSE keeps the descriptor open when the sound is closed; Finish needs it after sf_close.
  sound_ = sf_open_fd(descriptor_, SFM_WRITE, &info, SF_FALSE);
  if (sound_ == nullptr) Fail(sf_strerror(nullptr));
  // No PEAK chunk: it carries the time of writing, and the same pack
  // should give the same bytes.
  sf_command(sound_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
  sf_set_string(sound_, SF_STR_SOFTWARE, Cut(software, kMaxCommentBytes).c_str());
  sf_set_string(sound_, SF_STR_COMMENT, Cut(comment, kMaxCommentBytes).c_str());
}

PackSampleFile::~PackSampleFile() {
  if (sound_ != nullptr) sf_close(sound_);
  if (descriptor_ >= 0) ::close(descriptor_);
}

void PackSampleFile::Write(const float* samples, int32_t count) {
  // Cleared first, so that a non-zero errno after a short write comes from this call; otherwise
  // libsndfile's own message is used.
  errno = 0;
  if (sf_write_float(sound_, samples, count) != count) Fail(errno != 0 ? std::strerror(errno) : sf_strerror(sound_));
}

void PackSampleFile::Finish(FileSyncBatch& syncs) {
  errno = 0;
  const int closed = sf_close(sound_);
  // Cleared before Fail can throw, or the destructor would close the sound a second time.
  sound_ = nullptr;
  if (closed != 0) Fail(errno != 0 ? std::strerror(errno) : "error while closing the file");
  const int descriptor = descriptor_;
  // Cleared before the descriptor is passed on, so the destructor does not close it as well.
  descriptor_ = -1;
  syncs.Add(descriptor, shownPath_);
}

void PackSampleFile::Fail(const std::string& reason) const {
  throw ToolError("cannot write '" + shownPath_ + "': " + reason, kExitFailure);
}

}  // namespace tobrin::cli
