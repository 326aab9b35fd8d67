// `tobrin render`: a hit or a pattern, streamed to a sound file or to
// standard output.
#include <cstdio>
#include <filesystem>
#include <optional>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "document/loop_pass.h"
#include "cli/printable_text.h"
#include "cli/progress_bar.h"
#include "cli/sound_plot.h"
#include "cli/temporary_file.h"
#include "cli/text_file.h"
#include "cli/tool_error.h"
#include "cli/tool_parts.h"

namespace tobrin::cli {
namespace {

// Passes the samples on and keeps a copy for the picture.
class PictureCopy final : public SampleSink {
 public:
  PictureCopy(SampleSink& out, std::vector<float>* copy) : out_(out), copy_(copy) {}
  bool Write(const float* samples, int32_t count) override {
    if (copy_ != nullptr) copy_->insert(copy_->end(), samples, samples + count);
    return out_.Write(samples, count);
  }

 private:
  SampleSink& out_;
  std::vector<float>* copy_;
};

// The default output: a pattern's name with .wav in the current folder, or
// tobrin.wav for a hit.
std::string DefaultOutput(const SoundRequest& request) {
  const bool isPattern = !request.arguments.empty() && request.arguments.front().find('=') == std::string::npos;
  if (!isPattern) return "tobrin.wav";
  if (request.arguments.front() == kStandardInput) return "pattern.wav";
  return std::filesystem::path(request.arguments.front()).stem().string() + ".wav";
}

}  // namespace

int RunRender(const RenderOptions& options) {
  OutputOptions output = options.output;
  if (output.path.empty()) output.path = DefaultOutput(options.sound);
  const AudioTarget target = CheckOutputs(output);

  const PreparedSound sound = PrepareSound(options.sound, "render");
  if (options.sound.preset == kStandardInput && sound.patternPath == kStandardInput)
    throw ToolError("only one input can come from standard input", kExitUsage);
  RefuseOutputsThatAreInputs(output, sound.inputs);
  const double maxSeconds = MaxSeconds(output, sound.isPattern);
  const int64_t maxSamples = MaxSamples(maxSeconds);
  int64_t loopLength = 0;
  if (options.loopable) {
    if (!sound.isPattern) throw ToolError("--loopable is for patterns: a hit has no passes to loop", kExitUsage);
    loopLength = PassesEndSample(*sound.document.pattern);
    if (loopLength > maxSamples)
      throw ToolError("--loopable: the passes last " + std::to_string(loopLength) + " samples, more than --max-seconds allows",
                      kExitUsage);
  }

  // Every output is opened before the work starts, and the plotting part
  // found, so that a missing one leaves nothing behind.
  if (!output.plotPath.empty()) LoadPlotPart();
  AudioWriter writer(target, "tobrin " TOBRIN_VERSION, sound.comment);
  std::optional<TemporaryFile> plotFile;
  std::vector<float> picture;
  if (!output.plotPath.empty()) plotFile.emplace(output.plotPath);
  PictureCopy sink(writer, plotFile ? &picture : nullptr);

  const SequenceLength length{maxSamples, false};
  StreamedSound streamed;
  if (options.loopable) {
    // The second time through the passes: what rings on from the first is
    // in it, cut where the loop cuts it.
    const int64_t start = LoopPassStart(*sound.document.pattern, 1);
    LoopWindow loop(start, loopLength, sink);
    ProgressBar bar("rendering", start + loopLength);
    StreamSound(sound, SequenceLength{start + loopLength, true}, loop, [&bar](int64_t done) { bar.Update(done); });
    loop.Finish();
  } else {
    ProgressBar bar("rendering", sound.isPattern ? ExpectedSamples(*sound.document.pattern, maxSamples) : maxSamples);
    streamed = StreamSound(sound, length, sink, [&bar](int64_t done) { bar.Update(done); });
  }
  const ClipReport report = writer.Finish();
  ReportSound(target, writer.Samples(), report, streamed.cut, sound.isPattern, maxSeconds);
  std::FILE* info = target.ToStandardOutput() ? stderr : stdout;
  if (options.loopable)
    std::fprintf(info,
                 "%sloopable: %d passes of %lld ticks, exactly %lld samples, as they play when they come round again\n",
                 target.ToStandardOutput() ? "tobrin: " : "", sound.document.pattern->loops,
                 static_cast<long long>(sound.document.pattern->length), static_cast<long long>(loopLength));
  if (plotFile) {
    WritePlot(*plotFile, picture, sound.title);
    std::fprintf(info, "%swrote %s: waveform and spectrogram, %dx%d\n", target.ToStandardOutput() ? "tobrin: " : "",
                 Printable(output.plotPath).c_str(), kPlotWidth, kPlotHeight);
  }
  return 0;
}

}  // namespace tobrin::cli
