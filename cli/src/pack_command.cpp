#include "cli/pack_command.h"

#include <CLI/CLI.hpp>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "cli/audio_output.h"
#include "cli/kit_lookup.h"
#include "cli/module_loading.h"
#include "cli/module_voice.h"
#include "cli/pack_files.h"
#include "cli/pad_rendering.h"
#include "cli/preset_lookup.h"
#include "cli/progress_bar.h"
#include "cli/tool_error.h"
#include "document/tick_clock.h"

namespace tobrin_cli {
namespace {

// Refuses an output folder that holds anything, or a file in its place.
void CheckPackFolder(const std::string& folder) {
  std::error_code error;
  const auto status = std::filesystem::status(folder, error);
  if (std::filesystem::exists(status)) {
    if (!std::filesystem::is_directory(status))
      throw ToolError("cannot write the pack to '" + folder + "': it is a file; expected a new or empty folder",
                      kExitFailure);
    if (!std::filesystem::is_empty(folder, error))
      throw ToolError("cannot write the pack to '" + folder + "': the folder is not empty; expected a new or empty folder",
                      kExitFailure);
  }
  CheckOutputFolder(std::filesystem::path(folder).lexically_normal().string());
}

void WriteText(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw ToolError("cannot write '" + path + "': " + std::strerror(errno), kExitFailure);
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (std::fclose(file) != 0 || !written) throw ToolError("cannot write '" + path + "': write error", kExitFailure);
}

// The permissions a folder made by mkdir gets (mkdtemp gives 0700).
mode_t NewFolderMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0777 & ~mask;
}

// Holds off interrupting signals while the pack's files are written and the
// folder moved into place, so that Ctrl-C leaves either the whole pack or
// none of it; a signal that came meanwhile takes effect afterwards.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, s);
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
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
  command->add_option("--max-seconds", options.maxSeconds, "cut each sample after this many seconds")
      ->capture_default_str()
      ->check(CLI::Range(0.001, 3600.0));
  command->add_option("--module", options.modulePath, "the module file to load (default: the one built beside this tool)");
  command->footer("Example:\n  tobrin pack classic-electronic -o classic-pack\n  hydrogen: import classic-pack as a drum kit; SFZ samplers: open classic-pack/classic-electronic.sfz");
  return command;
}

int RunPack(const PackOptions& options) {
  const std::string folder = std::filesystem::path(options.outputFolder).lexically_normal().string();
  CheckPackFolder(folder);
  auto module = LoadModule(options.modulePath);
  const ParameterList parameters = ModuleParameters(*module);
  const LoadedKit kit = LoadKit(options.kit, "", parameters);
  const std::vector<VelocityLayer> layers = VelocityLayers(options.layers);
  const int threads = options.threads > 0 ? options.threads : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const auto maxSamples = static_cast<int64_t>(std::ceil(options.maxSeconds * static_cast<double>(kSampleRate)));

  const auto notes = static_cast<int64_t>(kit.kit.pads.size() * layers.size());
  ProgressBar bar("packing", notes);
  const std::vector<RenderedSound> sounds =
      RenderPadLayers(*module, kit.padValues, layers, threads, maxSamples, [&bar](int64_t done) { bar.Update(done); });
  bar.Finish();

  // Everything goes into a temporary folder beside the target, renamed into
  // place once complete.
  const std::filesystem::path target(folder);
  const std::filesystem::path parent = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
  std::string temporary = (parent / ("." + target.filename().string() + ".XXXXXX")).string();
  const SignalsHeld held;
  if (::mkdtemp(temporary.data()) == nullptr)
    throw ToolError("cannot write the pack to '" + folder + "': " + std::strerror(errno), kExitFailure);
  try {
    const std::string comment = "tobrin pack " + kit.path;
    std::size_t cut = 0;
    for (std::size_t p = 0; p < kit.kit.pads.size(); ++p) {
      for (std::size_t k = 0; k < layers.size(); ++k) {
        const RenderedSound& sound = sounds[p * layers.size() + k];
        if (sound.cut) ++cut;
        const AudioTarget wav = ChooseAudioTarget(temporary + "/" + SampleFileName(kit.kit.pads[p], k), "wav", "float");
        AudioWriter writer(wav, "tobrin " TOBRIN_VERSION,
                           comment + "; pad " + kit.kit.pads[p].name + ", Trigger " + std::to_string(layers[k].Trigger()) +
                               " (" + DescribeValues(parameters, kit.padValues[p]) + ")");
        for (std::size_t at = 0; at < sound.samples.size(); at += kRenderBlock) {
          const auto count = static_cast<int32_t>(std::min<std::size_t>(kRenderBlock, sound.samples.size() - at));
          if (!writer.Write(sound.samples.data() + at, count)) break;
        }
        writer.Finish();
      }
    }
    WriteText(temporary + "/" + kit.name + ".sfz", SfzText(kit.name, kit.kit, layers));
    WriteText(temporary + "/drumkit.xml", HydrogenDrumkitText(kit.name, kit.kit, layers));
    if (::chmod(temporary.c_str(), NewFolderMode()) != 0 ||
        (std::filesystem::exists(target) && ::rmdir(folder.c_str()) != 0) || std::rename(temporary.c_str(), folder.c_str()) != 0)
      throw ToolError("cannot write the pack to '" + folder + "': " + std::strerror(errno), kExitFailure);
    std::printf("wrote %s: %zu pads × %zu velocity layers (%lld WAV files), %s.sfz, drumkit.xml\n", folder.c_str(),
                kit.kit.pads.size(), layers.size(), static_cast<long long>(notes), kit.name.c_str());
    if (cut > 0)
      std::fprintf(stderr, "tobrin: note: %zu samples were still sounding at the --max-seconds limit of %g s and are cut there\n",
                   cut, options.maxSeconds);
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove_all(temporary, ignored);
    throw;
  }
  return 0;
}

}  // namespace tobrin_cli
