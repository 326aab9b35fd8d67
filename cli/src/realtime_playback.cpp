#include "cli/realtime_playback.h"

#include <pa_jack.h>
#include <portaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "cli/command_support.h"
#include "cli/printable_text.h"
#include "cli/sample_ring.h"
#include "cli/sound_devices.h"
#include "cli/sound_source.h"
#include "cli/stream_resampler.h"
#include "cli/text_file.h"
#include "cli/tool_error.h"
#include "params/machine_rate.h"

namespace tobrin::cli {
namespace {

constexpr double kMachineRate = tobrin::kMachineRate;  // Hz, as PortAudio takes rates
constexpr double kAheadSeconds = 2.0;  // how far the render may run ahead of the sound card
constexpr auto kWait = std::chrono::milliseconds(2);

std::atomic<bool> gInterrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void StopOnSignal(int) { gInterrupted.store(true); }

// What the callback and the render thread share.
struct Shared {
  explicit Shared(std::size_t capacity) : ring(capacity) {}
  SampleRing ring;
  int channels = 1;
  std::atomic<bool> rendered{false};  // the render thread has pushed its last sample
  std::atomic<int64_t> underruns{0};  // callbacks that found the ring short while rendering went on
  std::atomic<int64_t> deviceGaps{0};  // callbacks after which the device reported a gap of its own
  std::atomic<int64_t> callbacks{0};   // how many times the device asked for samples
  std::atomic<bool> completed{false};  // the callback ended the stream: all was played
};

// The audio callback: the next samples from the ring on every channel,
// silence where the ring is short. Ends the stream once the render is done
// and the ring is empty. Real-time safe.
int AudioCallback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                  PaStreamCallbackFlags flags, void* user) {
  auto& shared = *static_cast<Shared*>(user);
  shared.callbacks.fetch_add(1, std::memory_order_relaxed);
  if ((flags & paOutputUnderflow) != 0) shared.deviceGaps.fetch_add(1, std::memory_order_relaxed);
  auto* out = static_cast<float*>(output);
  const bool rendered = shared.rendered.load(std::memory_order_acquire);
  float mono[512];
  unsigned long done = 0;
  while (done < frames) {
    const std::size_t want = std::min<std::size_t>(frames - done, sizeof mono / sizeof mono[0]);
    const std::size_t got = shared.ring.Pop(mono, want);
    for (std::size_t i = got; i < want; ++i) mono[i] = 0.0f;
    for (std::size_t i = 0; i < want; ++i)
      for (int c = 0; c < shared.channels; ++c) out[(done + i) * static_cast<std::size_t>(shared.channels) + static_cast<std::size_t>(c)] = mono[i];
    done += want;
    if (got < want) {
      for (; done < frames; ++done)
        for (int c = 0; c < shared.channels; ++c) out[done * static_cast<std::size_t>(shared.channels) + static_cast<std::size_t>(c)] = 0.0f;
      if (rendered) {
        shared.completed.store(true, std::memory_order_release);
        return paComplete;
      }
      shared.underruns.fetch_add(1, std::memory_order_relaxed);
    }
  }
  return paContinue;
}

// Resamples where needed, scales to full scale 1.0 and pushes into the ring,
// waiting while it is full. Stops on Ctrl-C.
class RingFeeder final : public SampleSink {
 public:
  RingFeeder(Shared& shared, StreamResampler* resampler) : shared_(shared), resampler_(resampler) {}
  bool Write(const float* samples, int32_t count) override {
    float scaled[kSequencerBlock];
    for (int32_t i = 0; i < count; ++i) scaled[i] = samples[i] * 0x1p-15f;
    if (resampler_ == nullptr) return Push(scaled, static_cast<std::size_t>(count));
    converted_.clear();
    resampler_->Convert(scaled, count, false, converted_);
    return Push(converted_.data(), converted_.size());
  }
  bool Flush() {
    if (resampler_ == nullptr) return true;
    converted_.clear();
    resampler_->Convert(nullptr, 0, true, converted_);
    return Push(converted_.data(), converted_.size());
  }

 private:
  bool Push(const float* samples, std::size_t count) {
    while (count > 0) {
      if (gInterrupted.load()) return false;
      const std::size_t n = shared_.ring.Push(samples, count);
      samples += n;
      count -= n;
      if (count > 0) std::this_thread::sleep_for(kWait);
    }
    return true;
  }
  Shared& shared_;
  StreamResampler* resampler_;
  std::vector<float> converted_;
};

// The rate to open: 44100 where the device takes it, else its own.
double ChooseRate(const SoundDevice& device, int channels) {
  PaStreamParameters parameters{};
  parameters.device = device.index;
  parameters.channelCount = channels;
  parameters.sampleFormat = paFloat32;
  parameters.suggestedLatency = Pa_GetDeviceInfo(device.index)->defaultHighOutputLatency;
  const PaError supported = Quietly([&] { return Pa_IsFormatSupported(nullptr, &parameters, kMachineRate); });
  return supported == paFormatIsSupported ? kMachineRate : device.defaultRate;
}

enum class PlayEnd { Finished, Interrupted, DeviceStalled, DeviceStopped };

// How long the device may go without asking for samples before it counts
// as gone (a sound server that died, a card unplugged): a second, or four
// times the stream's latency where that is longer.
std::chrono::duration<double> StallLimit(PaStream* stream) {
  const PaStreamInfo* info = Pa_GetStreamInfo(stream);
  const double latency = info != nullptr ? info->outputLatency : 0.0;
  return std::chrono::duration<double>(std::max(1.0, 4.0 * latency));
}

// Watches the running stream until it ends. Ctrl-C ends it once the device
// has asked for samples since, so that aborting the stream never waits on
// a device that has gone away (PortAudio's JACK host then hangs for good).
PlayEnd WatchStream(PaStream* stream, const Shared& shared, std::chrono::duration<double> stallLimit) {
  using Clock = std::chrono::steady_clock;
  int64_t seen = shared.callbacks.load(std::memory_order_relaxed);
  Clock::time_point progress = Clock::now();
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const int64_t count = shared.callbacks.load(std::memory_order_relaxed);
    const bool moved = count != seen;
    if (moved) {
      seen = count;
      progress = Clock::now();
    }
    if (Pa_IsStreamActive(stream) != 1)
      return shared.completed.load(std::memory_order_acquire) ? PlayEnd::Finished : PlayEnd::DeviceStopped;
    if (Clock::now() - progress > stallLimit) return PlayEnd::DeviceStalled;
    if (gInterrupted.load() && moved) return PlayEnd::Interrupted;
  }
}

// Ends the tool with `message` and exit status 1 without shutting
// PortAudio down: once the device has gone away, closing the stream or
// Pa_Terminate can hang (the JACK host) or abort (ALSA's jack plugin).
// Playback writes no file, so nothing is left half-done.
[[noreturn]] void EndWithDeviceFailure(const std::string& message) {
  std::fprintf(stderr, "tobrin: %s\n", Printable(message).c_str());
  std::fflush(stderr);
  std::fflush(stdout);
  std::_Exit(kExitFailure);
}

}  // namespace

int PlayInRealTime(const PlayOptions& options) {
  const PreparedSound sound = PrepareSound(options.sound, "play");
  if (options.loop && !sound.isPattern) throw ToolError("--loop is for patterns; a hit plays once", kExitUsage);
  const double maxSeconds = options.loop && options.output.maxSeconds.empty() ? 1e300 : MaxSeconds(options.output, sound.isPattern);
  const int64_t maxSamples = maxSeconds > 1e299 ? INT64_MAX : MaxSamples(maxSeconds);

  PaJack_SetClientName("tobrin");
  const SoundSystem system;
  const SoundDevice device = ChooseDevice(options.device);
  const int channels = device.outputChannels >= 2 ? 2 : 1;
  const double rate = ChooseRate(device, channels);
  std::unique_ptr<StreamResampler> resampler;
  if (rate != kMachineRate) resampler = MakeStreamResampler(rate);

  Shared shared(static_cast<std::size_t>(rate * kAheadSeconds));
  shared.channels = channels;
  PaStreamParameters parameters{};
  parameters.device = device.index;
  parameters.channelCount = channels;
  parameters.sampleFormat = paFloat32;
  parameters.suggestedLatency = Pa_GetDeviceInfo(device.index)->defaultLowOutputLatency;
  PaStream* stream = nullptr;
  const PaError opened = Quietly([&] {
    return Pa_OpenStream(&stream, nullptr, &parameters, rate, paFramesPerBufferUnspecified, paClipOff | paDitherOff,
                         AudioCallback, &shared);
  });
  if (opened != paNoError)
    throw ToolError("cannot open '" + Printable(device.name) + "' at " + std::to_string(static_cast<int>(rate)) +
                        " Hz: " + Pa_GetErrorText(opened),
                    kExitFailure);

  gInterrupted.store(false);
  std::signal(SIGINT, StopOnSignal);
  std::signal(SIGTERM, StopOnSignal);
  const std::string resampled = resampler ? ", resampled from " + std::to_string(tobrin::kMachineRate) + " Hz" : "";
  std::fprintf(stderr, "tobrin: playing %s on '%s' (%s, %d Hz%s)%s\n", sound.isPattern ? InputName(sound.patternPath).c_str() : "a hit",
               Printable(device.name).c_str(), device.hostApi.c_str(), static_cast<int>(rate),
               resampled.c_str(), options.loop ? "; Ctrl-C stops" : "");

  // The render runs ahead while the device plays; the ring is half full
  // before the sound starts, so the first callbacks find samples.
  StreamedSound streamed;
  std::string renderError;
  RingFeeder feeder(shared, resampler.get());
  std::thread render([&] {
    try {
      streamed = StreamSound(sound, SequenceLength{maxSamples, options.loop}, feeder);
      if (!streamed.stopped) feeder.Flush();
    } catch (const std::exception& e) {
      renderError = e.what();
    }
    shared.rendered.store(true, std::memory_order_release);
  });
  while (!shared.rendered.load() && shared.ring.Available() < shared.ring.Capacity() / 2 && !gInterrupted.load())
    std::this_thread::sleep_for(kWait);

  const PaError started = Pa_StartStream(stream);
  if (started != paNoError) {
    gInterrupted.store(true);
    render.join();
    Pa_CloseStream(stream);
    throw ToolError("cannot start '" + Printable(device.name) + "': " + Pa_GetErrorText(started), kExitFailure);
  }
  const PlayEnd end = WatchStream(stream, shared, StallLimit(stream));
  if (end == PlayEnd::DeviceStalled || end == PlayEnd::DeviceStopped) {
    gInterrupted.store(true);  // ends a render still waiting on the ring
    render.join();
    const std::string where = "'" + device.name + "' (" + device.hostApi + ")";
    if (end == PlayEnd::DeviceStalled)
      EndWithDeviceFailure(where + " stopped taking samples (did its sound server stop or the card go away?); playback ended");
    EndWithDeviceFailure(where + " stopped playing before the end (did its sound server stop or the card go away?)");
  }
  const bool interrupted = end == PlayEnd::Interrupted;
  if (interrupted) {
    Pa_AbortStream(stream);
  } else {
    Pa_StopStream(stream);
  }
  gInterrupted.store(true);  // ends a render still waiting on the ring
  render.join();
  Pa_CloseStream(stream);
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);

  if (!renderError.empty()) throw ToolError(renderError, kExitFailure);
  if (interrupted) std::fprintf(stderr, "\ntobrin: stopped\n");
  if (streamed.cut && !interrupted)
    std::fprintf(stderr, "tobrin: note: %s at the --max-seconds limit of %g s and was cut there\n",
                 sound.isPattern ? "the pattern was still running" : "the sound was still playing", maxSeconds);
  const int64_t underruns = shared.underruns.load();
  if (underruns > 0)
    std::fprintf(stderr, "tobrin: warning: the render fell behind the sound card %lld times (gaps of silence)\n",
                 static_cast<long long>(underruns));
  const int64_t gaps = shared.deviceGaps.load();
  if (gaps > 0)
    std::fprintf(stderr, "tobrin: warning: the sound system dropped samples %lld times (the machine was too busy)\n",
                 static_cast<long long>(gaps));
  return 0;
}

}  // namespace tobrin::cli
