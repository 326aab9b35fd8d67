#include "cli/pack_command.h"

#include <CLI/CLI.hpp>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "cli/audio_output.h"
#include "cli/file_sync_batch.h"
#include "cli/kit_lookup.h"
#include "cli/module_loading.h"
#include "cli/module_voice.h"
#include "cli/option_numbers.h"
#include "cli/pack_files.h"
#include "cli/pack_sample_file.h"
#include "cli/pad_level.h"
#include "cli/pad_rendering.h"
#include "cli/preset_lookup.h"
#include "cli/progress_bar.h"
#include "cli/temporary_file.h"
#include "cli/tool_error.h"
#include "document/tick_clock.h"

namespace tobrin::cli {
namespace {

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

// The longest note a rendering thread holds in memory before writing it
// (samples; 1 MiB), five times the shipped kits' longest.
constexpr std::size_t kHeldSamples = std::size_t{1} << 18;

// The target without trailing separators ("new/" is "new").
std::string TargetFolder(const std::string& given) {
  std::filesystem::path path = std::filesystem::path(given).lexically_normal();
  while (path.has_relative_path() && path.filename().empty()) path = path.parent_path();
  const std::string name = path.filename().string();
  if (name.empty() || name == "." || name == "..")
    throw ToolError("cannot write the pack to '" + given + "': expected the name of a new or empty folder", kExitFailure);
  return path.string();
}

// Refuses a target that holds anything, or a file in its place.
void CheckPackFolder(const std::string& folder) {
  std::error_code error;
  const auto status = std::filesystem::symlink_status(folder, error);
  if (!std::filesystem::exists(status)) {
    CheckOutputFolder(folder);
    return;
  }
  if (!std::filesystem::is_directory(status))
    throw ToolError("cannot write the pack to '" + folder + "': " +
                        (std::filesystem::is_regular_file(status) ? "it is a file" : "it is not a folder") +
                        "; expected a new or empty folder",
                    kExitFailure);
  if (!std::filesystem::is_empty(folder, error) || error)
    throw ToolError("cannot write the pack to '" + folder + "': " +
                        (error ? error.message() : "the folder is not empty; expected a new or empty folder"),
                    kExitFailure);
}

// The temporary folders of this target: ".NAME.tobrin-PID.XXXXXX".
std::string TemporaryPrefix(const std::string& name) { return "." + name + ".tobrin-"; }

// Removes the temporary folders that earlier runs for the same target left
// (killed before they could): ours by name and owner, their process gone.
void RemoveStaleTemporaries(const std::filesystem::path& parent, const std::string& name) {
  const std::string prefix = TemporaryPrefix(name);
  std::error_code error;
  for (std::filesystem::directory_iterator it(parent, error), end; !error && it != end; it.increment(error)) {
    const std::string entry = it->path().filename().string();
    if (entry.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string rest = entry.substr(prefix.size());  // PID.XXXXXX
    const std::size_t dot = rest.find('.');
    if (dot == 0 || dot == std::string::npos || dot > 9 || rest.size() != dot + 7) continue;
    if (rest.find_first_not_of("0123456789") != dot) continue;
    const long pid = std::strtol(rest.substr(0, dot).c_str(), nullptr, 10);
    struct stat info {};
    if (::lstat(it->path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) continue;
    if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    std::error_code ignored;
    std::filesystem::remove_all(it->path(), ignored);
  }
}

void WriteText(const std::string& path, const std::string& shownPath, const std::string& text, FileSyncBatch& syncs) {
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (file < 0) throw ToolError("cannot write '" + shownPath + "': " + std::strerror(errno), kExitFailure);
  const std::string reason = WriteAll(file, text.data(), text.size());
  if (!reason.empty()) {
    ::close(file);
    throw ToolError("cannot write '" + shownPath + "': " + reason, kExitFailure);
  }
  syncs.Add(file, shownPath);
}

// The permissions a folder made by mkdir gets (mkdtemp gives 0700).
mode_t NewFolderMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0777 & ~mask;
}

// Blocks the interrupting signals in every thread the pack starts, and
// waits for them on a thread of its own: the first sets `stop`. End()
// ends the watch; a signal from then on is taken as having come after the
// pack (it is discarded when the watch is destroyed).
class InterruptWatch {
 public:
  explicit InterruptWatch(std::atomic<bool>& stop) : stop_(stop) {
    sigemptyset(&set_);
    for (int s : kInterrupts) sigaddset(&set_, s);
    pthread_sigmask(SIG_BLOCK, &set_, &previous_);
    watcher_ = std::thread([this] {
      int number = 0;
      if (sigwait(&set_, &number) != 0 || ending_.load()) return;
      signal_.store(number);
      stop_.store(true);
    });
  }
  ~InterruptWatch() {
    End();
    const timespec now{0, 0};
    while (sigtimedwait(&set_, nullptr, &now) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

  // Stops watching; the signal that set `stop`, or 0.
  int End() {
    if (watcher_.joinable()) {
      ending_.store(true);
      if (signal_.load() == 0) pthread_kill(watcher_.native_handle(), SIGHUP);
      watcher_.join();
    }
    return signal_.load();
  }

  // Ends the process by `signal` as if it had not been caught.
  [[noreturn]] void Reraise(int number) {
    std::signal(number, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(number);
    std::_Exit(128 + number);
  }

 private:
  std::atomic<bool>& stop_;
  sigset_t set_;
  sigset_t previous_;
  std::atomic<bool> ending_{false};
  std::atomic<int> signal_{0};
  std::thread watcher_;
};

}  // namespace

CLI::App* AddPackCommand(CLI::App& app, PackOptions& options) {
  CLI::App* command = app.add_subcommand(
      "pack",
      "render a kit to a sample pack: a WAV file per pad and velocity layer, an SFZ instrument and a Hydrogen drumkit.xml");
  command->add_option("kit", options.kit, "a shipped kit by name (from " + KitFolder() + ") or a .kit file")->required();
  command->add_option("-o,--output", options.outputFolder, "the folder to write, new or empty")->required();
  command->add_option("--layers", options.layers, "velocity layers per pad")
      ->capture_default_str()
      ->check(CLI::Range(1, kMaxLayers));
  command->add_option("--threads", options.threads, "render on this many threads (default: one per core)")
      ->check(CLI::Range(1, 256));
  command->add_option("--max-seconds", options.maxSeconds, "cut each sample after this many seconds (at most 3600)")
      ->capture_default_str();
  command->add_option("--module", options.modulePath, "the module file to load (default: the one built beside this tool)");
  command->footer("Example:\n  tobrin pack classic-electronic -o classic-pack\n  hydrogen: import classic-pack as a drum kit; SFZ samplers: open classic-pack/classic-electronic.sfz");
  return command;
}

int RunPack(const PackOptions& options) {
  const double maxSeconds = ParseSecondsOption("--max-seconds", options.maxSeconds, 3600.0);
  const std::string folder = TargetFolder(options.outputFolder);
  CheckPackFolder(folder);
  auto module = LoadModule(options.modulePath);
  const ParameterList parameters = ModuleParameters(*module);
  const LoadedKit kit = LoadKit(options.kit, "", parameters);
  const std::vector<VelocityLayer> layers = VelocityLayers(options.layers);
  const int threads = options.threads > 0 ? options.threads : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const auto maxSamples = static_cast<int64_t>(std::ceil(maxSeconds * static_cast<double>(kSampleRate)));
  const std::size_t padCount = kit.kit.pads.size();
  const auto notes = static_cast<int64_t>(padCount * layers.size());

  // Everything goes into a temporary folder beside the target, made before
  // rendering and renamed into place once complete.
  const std::filesystem::path target(folder);
  const std::filesystem::path parent = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
  RemoveStaleTemporaries(parent, target.filename().string());
  std::atomic<bool> stop{false};
  InterruptWatch watch(stop);
  std::string temporary =
      (parent / (TemporaryPrefix(target.filename().string()) + std::to_string(::getpid()) + ".XXXXXX")).string();
  if (::mkdtemp(temporary.data()) == nullptr)
    throw ToolError("cannot write the pack to '" + folder + "': " + std::strerror(errno), kExitFailure);
  struct RemoveUnlessMoved {
    const std::string& path;
    bool moved = false;
    ~RemoveUnlessMoved() {
      std::error_code ignored;
      if (!moved) std::filesystem::remove_all(path, ignored);
    }
  } cleanup{temporary};

  const std::string comment = "tobrin pack " + kit.path;
  std::vector<int> halvings(static_cast<std::size_t>(notes), 0);
  std::vector<char> cut(static_cast<std::size_t>(notes), 0);
  FileSyncBatch syncs(HeldFileAllowance(threads));
  auto writeNote = [&](std::size_t job, NoteRender& note) {
    const std::size_t p = job / layers.size(), k = job % layers.size();
    const KitPad& pad = kit.kit.pads[p];
    const double gain = pad.Gain();
    const std::string name = SampleFileName(pad, k);
    const std::string path = temporary + "/" + name;
    // The file of the note at the pad's level, halved `h` times.
    auto open = [&](std::optional<PackSampleFile>& file, int h) {
      char level[64];
      std::snprintf(level, sizeof level, "; at the pad's level of %.2f dB", pad.levelHundredths / 100.0);
      std::string about = comment + "; pad " + pad.name + ", Trigger " + std::to_string(layers[k].Trigger()) + " (" +
                          DescribeValues(parameters, kit.padValues[p]) + ")" + level;
      if (h > 0) {
        char louder[96];
        std::snprintf(louder, sizeof louder, ", halved %d times: play at %+.2f dB", h, CompensationDecibels(h));
        about += louder;
      }
      file.emplace(path, folder + "/" + name, "tobrin " TOBRIN_VERSION, about);
    };
    // Appends samples at the pad's level (16-bit scale), halved `h` times.
    auto write = [](PackSampleFile& file, float* samples, std::size_t count, int h) {
      const float scale = std::ldexp(1.0f, -15 - h);
      for (std::size_t i = 0; i < count; ++i) samples[i] *= scale;
      file.Write(samples, static_cast<int32_t>(count));
    };

    // The note is held until it ends, so that its peak, and with it the
    // halvings, is known before the file is written. One that outgrows the
    // buffer is written as it renders, unhalved, and rendered again when it
    // turns out to need halving.
    thread_local std::vector<float> held;
    held.clear();
    held.reserve(kHeldSamples);
    std::optional<PackSampleFile> file;
    double peak = 0;
    float block[kRenderBlock];
    for (int32_t count; (count = note.Next(block)) > 0;) {
      const auto size = static_cast<std::size_t>(count);
      peak = std::max(peak, static_cast<double>(ApplyPadGain(block, size, gain)));
      if (!file && held.size() + size <= kHeldSamples) {
        held.insert(held.end(), block, block + size);
        continue;
      }
      if (!file) {
        open(file, 0);
        write(*file, held.data(), held.size(), 0);
        held.clear();
      }
      write(*file, block, size, 0);
    }
    const int h = HalvingsFor(peak);
    if (!file) {
      open(file, h);
      write(*file, held.data(), held.size(), h);
      file->Finish(syncs);
    } else if (h == 0 || stop.load()) {
      file->Finish(syncs);
    } else {
      // The unhalved file is dropped unsynced and the note written again.
      file.reset();
      if (::unlink(path.c_str()) != 0)
        throw ToolError("cannot write '" + folder + "/" + name + "': " + std::strerror(errno), kExitFailure);
      note.Restart();
      open(file, h);
      for (int32_t count; (count = note.Next(block)) > 0;) {
        ApplyPadGain(block, static_cast<std::size_t>(count), gain);
        write(*file, block, static_cast<std::size_t>(count), h);
      }
      file->Finish(syncs);
    }
    halvings[job] = h;
    cut[job] = note.Cut() ? 1 : 0;
  };

  // The SFZ and Hydrogen files are written as soon as every note is, while
  // the idle rendering threads still wait for the samples to reach the
  // disk, so that theirs get there along with them.
  bool textsWritten = false;
  std::exception_ptr textFailure;
  auto writeTexts = [&] {
    textsWritten = true;
    try {
      WriteText(temporary + "/" + kit.name + ".sfz", folder + "/" + kit.name + ".sfz",
                SfzText(kit.name, kit.kit, layers, halvings), syncs);
      WriteText(temporary + "/drumkit.xml", folder + "/drumkit.xml", HydrogenDrumkitText(kit.name, kit.kit, layers, halvings),
                syncs);
    } catch (...) {
      textFailure = std::current_exception();
    }
  };
  ProgressBar bar("packing", notes);
  RenderPadLayers(
      *module, kit.padValues, layers, threads, maxSamples, stop, writeNote,
      [&](int64_t done) {
        bar.Update(done);
        if (done == notes && !textsWritten && !stop.load()) writeTexts();
      },
      [&] {
        if (!stop.load()) syncs.SyncHeld();  // an interrupted pack is removed, unsynced
      });
  if (!stop.load()) {
    if (!textsWritten) writeTexts();
    if (textFailure) std::rethrow_exception(textFailure);
    // Every file and the folder's entries are on the disk before the
    // folder takes its name, and the name is before the pack is reported.
    syncs.Complete(threads);
    const std::string reason = SyncFolder(temporary);
    if (!reason.empty()) throw ToolError("cannot write the pack to '" + folder + "': " + reason, kExitFailure);
  }
  const int interrupted = watch.End();
  if (interrupted != 0) {
    std::error_code ignored;
    std::filesystem::remove_all(temporary, ignored);
    cleanup.moved = true;
    watch.Reraise(interrupted);
  }
  bar.Finish();

  // rename() replaces an empty folder at the target in one step.
  if (::chmod(temporary.c_str(), NewFolderMode()) != 0 || std::rename(temporary.c_str(), folder.c_str()) != 0)
    throw ToolError("cannot write the pack to '" + folder + "': " + std::strerror(errno), kExitFailure);
  cleanup.moved = true;
  const std::string reason = SyncFolder(parent.string());
  if (!reason.empty()) throw ToolError("cannot write the pack to '" + folder + "': " + reason, kExitFailure);
  std::printf("wrote %s: %zu pads × %zu velocity layers (%lld WAV files), %s.sfz, drumkit.xml\n", folder.c_str(), padCount,
              layers.size(), static_cast<long long>(notes), kit.name.c_str());
  const auto cutCount = static_cast<std::size_t>(std::count(cut.begin(), cut.end(), 1));
  if (cutCount > 0)
    std::fprintf(stderr, "tobrin: note: %zu samples were still sounding at the --max-seconds limit of %g s and are cut there\n",
                 cutCount, maxSeconds);
  return 0;
}

}  // namespace tobrin::cli
