// `tobrin play` for real: a JACK server of the test's own (the dummy
// driver, no sound card needed), the tool playing to it through PortAudio's
// JACK backend, and a JACK client of the test's own capturing the tool's
// output, which must hold the first hit exactly as a file render does.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <jack/jack.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host_rendering.h"
#include "tests/cli/jack_test_server.h"
#include "tool_runner.h"

extern char** environ;

namespace tobrin_test {
namespace {

using namespace std::chrono_literals;

// The tool run on a thread of its own; joined when the object goes away,
// also when the test fails or throws, and what the run threw is thrown
// again by Result.
class BackgroundRun {
 public:
  BackgroundRun(const std::vector<std::string>& arguments, const RunOptions& options)
      : thread_([this, arguments, options] {
          try {
            run_ = RunTool(arguments, options);
          } catch (...) {
            error_ = std::current_exception();
          }
          done_.store(true);
        }) {}
  ~BackgroundRun() {
    if (thread_.joinable()) thread_.join();
  }
  BackgroundRun(const BackgroundRun&) = delete;
  BackgroundRun& operator=(const BackgroundRun&) = delete;
  bool Done() const { return done_.load(); }
  // Waits for the run to end.
  const ToolRun& Result() {
    if (thread_.joinable()) thread_.join();
    if (error_) std::rethrow_exception(error_);
    return run_;
  }

 private:
  ToolRun run_;
  std::exception_ptr error_;
  std::atomic<bool> done_{false};
  std::thread thread_;  // last: starts once the rest is there
};

// libjack's own messages off: the clients below retry while their server
// starts, and each failed try prints its reasons.
void QuietJack(const char*) {}
[[maybe_unused]] const bool kJackQuiet = [] {
  jack_set_error_function(QuietJack);
  jack_set_info_function(QuietJack);
  return true;
}();

// A JACK client with one input port that records everything from its start.
class Recorder {
 public:
  static constexpr std::size_t kCapacity = 44100 * 8;

  explicit Recorder(const std::string& server) : samples_(kCapacity, 0.0f) {
    for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(50ms)) {
      jack_status_t status{};
      client_ = jack_client_open("recorder", static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status,
                                 server.c_str());
      if (client_ != nullptr) break;
    }
    if (client_ == nullptr) return;
    rate_ = jack_get_sample_rate(client_);
    port_ = jack_port_register(client_, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(client_, &Recorder::Process, this);
    jack_set_xrun_callback(client_, &Recorder::Xrun, this);
    jack_activate(client_);
  }
  ~Recorder() {
    if (client_ == nullptr) return;
    jack_deactivate(client_);
    jack_client_close(client_);
  }
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  bool Ready() const { return client_ != nullptr && port_ != nullptr; }
  jack_nframes_t Rate() const { return rate_; }
  // Connects `source` to the input; false while it does not exist yet.
  bool ConnectFrom(const std::string& source) {
    return jack_connect(client_, source.c_str(), jack_port_name(port_)) == 0;
  }
  std::vector<float> Take() {
    jack_deactivate(client_);
    samples_.resize(std::min(kCapacity, recorded_.load()));
    return samples_;
  }
  // Cycles the server could not finish in time (a loaded machine).
  int Xruns() const { return xruns_.load(); }

 private:
  static int Xrun(void* self) {
    ++static_cast<Recorder*>(self)->xruns_;
    return 0;
  }
  static int Process(jack_nframes_t frames, void* self) {
    auto& r = *static_cast<Recorder*>(self);
    const auto* in = static_cast<const float*>(jack_port_get_buffer(r.port_, frames));
    std::size_t at = r.recorded_.load(std::memory_order_relaxed);
    for (jack_nframes_t i = 0; i < frames && at < kCapacity; ++i) r.samples_[at++] = in[i];
    r.recorded_.store(at, std::memory_order_release);
    return 0;
  }

  jack_client_t* client_ = nullptr;
  jack_port_t* port_ = nullptr;
  jack_nframes_t rate_ = 0;
  std::vector<float> samples_;
  std::atomic<std::size_t> recorded_{0};
  std::atomic<int> xruns_{0};
};

// Silence for two beats, then two kicks; the test connects in the silence.
constexpr char kTwoKicks[] =
    "tobrin-pattern 1\n"
    "tempo 120\n"
    "ticks-per-beat 4\n"
    "voice kick\n"
    "8 kick x\n"
    "16 kick 100\n";

std::size_t FirstSound(const std::vector<float>& samples) {
  std::size_t i = 0;
  while (i < samples.size() && samples[i] == 0.0f) ++i;
  return i;
}

// One playback of `pattern` to the server, captured from its start.
struct Playback {
  bool connected = false;
  int xruns = 0;
  ToolRun run;
  std::vector<float> heard;
};

Playback PlayAndRecord(const std::string& server, const std::vector<std::string>& sound) {
  Playback result;
  Recorder recorder(server);
  if (!recorder.Ready()) return result;
  ::setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
  std::vector<std::string> arguments{"play"};
  arguments.insert(arguments.end(), sound.begin(), sound.end());
  arguments.insert(arguments.end(), {"--device", "system"});
  {
    BackgroundRun player(arguments, RunOptions{});
    for (auto deadline = std::chrono::steady_clock::now() + 10s;
         !result.connected && std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(1ms))
      result.connected = recorder.ConnectFrom("tobrin:out_0");
    result.run = player.Result();
  }
  ::unsetenv("JACK_DEFAULT_SERVER");
  result.heard = recorder.Take();
  result.xruns = recorder.Xruns();
  return result;
}

TEST(JackPlayback, TheFirstHitArrivesExactlyAsTheFileRendersIt) {
  const std::string name = "tobrin-test-" + std::to_string(::getpid());
  const DummyJackServer server(name, 44100);
  if (!server.Started()) GTEST_SKIP() << "no JACK server: cannot run jackd (Debian package jackd2)";
  {
    const Recorder probe(name);
    if (!probe.Ready()) GTEST_SKIP() << "no JACK server: jackd -d dummy did not start within 10 s";
    ASSERT_EQ(probe.Rate(), 44100u);
  }

  ScratchFolder folder;
  folder.Write("kicks.pattern", kTwoKicks);
  const ToolRun render = RunTool({"render", folder.File("kicks.pattern"), "-o", folder.File("kicks.wav")});
  ASSERT_EQ(render.exitCode, 0) << render.err;
  const std::vector<float> file = ReadSoundFile(folder.File("kicks.wav")).samples;

  // On a loaded machine the server can miss a cycle (an xrun; the tool then
  // says the sound system dropped samples), PortAudio's JACK client can
  // time out before it finds the server, or the recorder's connection can
  // come after the first hit has begun: then it is played again.
  constexpr std::size_t firstHit = 8 * 5512;  // the first hit runs until the second one starts, eight ticks later
  const auto heardTheFirstHit = [](const std::vector<float>& heard) {
    const std::size_t start = FirstSound(heard);
    return start > 0 && start < heard.size() && heard.size() - start >= firstHit;
  };
  Playback playback;
  for (int attempt = 0; attempt < 4; ++attempt) {
    playback = PlayAndRecord(name, {folder.File("kicks.pattern")});
    if (playback.connected && playback.run.exitCode == 0 && playback.xruns == 0 &&
        playback.run.err.find("warning") == std::string::npos && heardTheFirstHit(playback.heard))
      break;
  }
  ASSERT_TRUE(playback.connected) << "the tool's port never appeared: " << playback.run.err;
  ASSERT_EQ(playback.run.exitCode, 0) << playback.run.err;
  EXPECT_NE(playback.run.err.find("JACK Audio Connection Kit, 44100 Hz"), std::string::npos) << playback.run.err;

  const std::vector<float>& heard = playback.heard;
  const std::size_t fileStart = FirstSound(file), heardStart = FirstSound(heard);
  ASSERT_LT(fileStart, file.size());
  ASSERT_LT(heardStart, heard.size()) << "nothing was heard";
  ASSERT_LE(fileStart + firstHit, file.size());
  ASSERT_LE(heardStart + firstHit, heard.size());
  for (std::size_t i = 0; i < firstHit; ++i)
    ASSERT_TRUE(SameBits(heard[heardStart + i], file[fileStart + i]))
        << "sample " << i << " of the first hit; " << playback.xruns << " xruns; the tool said: " << playback.run.err;
}

// A server at 48000 Hz: the tool resamples, and a hit keeps its length.
TEST(JackPlayback, AHitAtAnotherRateIsResampledToItsLength) {
  const std::string name = "tobrin-test-48k-" + std::to_string(::getpid());
  const DummyJackServer server(name, 48000);
  if (!server.Started()) GTEST_SKIP() << "no JACK server: cannot run jackd (Debian package jackd2)";
  {
    const Recorder probe(name);
    if (!probe.Ready()) GTEST_SKIP() << "no JACK server: jackd -d dummy did not start within 10 s";
    ASSERT_EQ(probe.Rate(), 48000u);
  }
  const std::size_t machineLength = HostNote({}, 128).size();  // the default kick at 44100 Hz
  // Played again as above, also when the recorder's connection came after
  // the hit had begun.
  Playback playback;
  for (int attempt = 0; attempt < 4; ++attempt) {
    playback = PlayAndRecord(name, {});
    if (playback.connected && playback.run.exitCode == 0 && playback.xruns == 0 &&
        playback.run.err.find("warning") == std::string::npos && FirstSound(playback.heard) > 0 &&
        FirstSound(playback.heard) < playback.heard.size())
      break;
  }
  ASSERT_TRUE(playback.connected) << playback.run.err;
  ASSERT_EQ(playback.run.exitCode, 0) << playback.run.err;
  EXPECT_NE(playback.run.err.find("48000 Hz, resampled from 44100 Hz"), std::string::npos) << playback.run.err;
  // The hit, from its first to its last clearly audible sample.
  const std::vector<float>& heard = playback.heard;
  std::size_t first = heard.size(), last = 0;
  for (std::size_t i = 0; i < heard.size(); ++i) {
    if (std::fabs(heard[i]) < 1e-3f) continue;
    first = std::min(first, i);
    last = i;
  }
  ASSERT_LT(first, heard.size()) << "nothing was heard";
  double expected = static_cast<double>(machineLength) * 48000.0 / 44100.0;
  EXPECT_NEAR(static_cast<double>(last - first), expected, expected * 0.02);
}

// Whether a client other than the `own` one has a port on the server: the
// tool playing to it, through either host API.
bool AnotherClientHasAPort(jack_client_t* own) {
  const char** ports = jack_get_ports(own, nullptr, nullptr, 0);
  if (ports == nullptr) return false;
  const std::string mine = std::string(jack_get_client_name(own)) + ":";
  bool found = false;
  for (const char** p = ports; *p != nullptr && !found; ++p) {
    const std::string port = *p;
    found = port.rfind("system:", 0) != 0 && port.rfind(mine, 0) != 0;
  }
  jack_free(ports);
  return found;
}

struct DyingServerCase {
  std::string device;   // as --device takes it
  std::string hostApi;  // as `tobrin devices` shows it
};

void PrintTo(const DyingServerCase& c, std::ostream* out) { *out << c.hostApi << " / " << c.device; }

class DyingServer : public testing::TestWithParam<DyingServerCase> {};

// The server killed while the tool plays: the tool ends on its own, soon,
// with one line that says why and exit status 1, through PortAudio's JACK
// host and through ALSA's jack plugin (where that is installed).
TEST_P(DyingServer, EndsThePlaybackWithOneLineAndStatus1) {
  const DyingServerCase& c = GetParam();
  const std::string name = "tobrin-test-dies-" + c.device + "-" + std::to_string(::getpid());
  DummyJackServer server(name, 44100);
  if (!server.Started()) GTEST_SKIP() << "no JACK server: cannot run jackd (Debian package jackd2)";
  {
    const Recorder probe(name);
    if (!probe.Ready()) GTEST_SKIP() << "no JACK server: jackd -d dummy did not start within 10 s";
  }
  ::setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
  const ToolRun devices = RunTool({"devices"});
  if (devices.out.find(c.hostApi + " / " + c.device + "\n") == std::string::npos) {
    ::unsetenv("JACK_DEFAULT_SERVER");
    GTEST_SKIP() << "no device " << c.hostApi << " / " << c.device << " (ALSA's jack plugin: libasound2-plugins)";
  }

  ScratchFolder folder;
  folder.Write("beat.pattern", "tobrin-pattern 1\ntempo 120\nvoice kick\n0 kick x\n");
  RunOptions options;
  options.timeoutSeconds = 60;  // a hang fails the test instead of stopping the suite
  BackgroundRun player({"play", folder.File("beat.pattern"), "--loop", "--device", c.device}, options);
  bool playing = false;
  {
    jack_status_t status{};
    jack_client_t* watcher = jack_client_open("watcher", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                              &status, name.c_str());
    ASSERT_NE(watcher, nullptr);
    for (auto deadline = std::chrono::steady_clock::now() + 10s;
         !playing && !player.Done() && std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(10ms))
      playing = AnotherClientHasAPort(watcher);
    jack_client_close(watcher);
  }
  ::unsetenv("JACK_DEFAULT_SERVER");
  std::this_thread::sleep_for(300ms);  // well into the playback
  ASSERT_TRUE(playing && !player.Done()) << "the tool did not start playing: " << player.Result().err;

  server.Kill(SIGKILL);
  const auto killed = std::chrono::steady_clock::now();
  while (!player.Done() && std::chrono::steady_clock::now() < killed + 2s) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(player.Done()) << "still playing 2 s after the server died";
  const ToolRun& run = player.Result();
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 1) << run.err;
  // The line that says what plays, then the one that says why it ended.
  const std::size_t first = run.err.find('\n');
  ASSERT_NE(first, std::string::npos) << run.err;
  EXPECT_EQ(run.err.rfind("tobrin: playing ", 0), 0u) << run.err;
  const std::string why = run.err.substr(first + 1);
  EXPECT_EQ(why.rfind("tobrin: '" + c.device + "' (" + c.hostApi + ") stopped ", 0), 0u) << run.err;
  EXPECT_EQ(std::count(why.begin(), why.end(), '\n'), 1) << run.err;
  EXPECT_TRUE(!why.empty() && why.back() == '\n') << run.err;
}

INSTANTIATE_TEST_SUITE_P(HostApis, DyingServer,
                         testing::Values(DyingServerCase{"system", "JACK Audio Connection Kit"},
                                         DyingServerCase{"jack", "ALSA"}),
                         [](const testing::TestParamInfo<DyingServerCase>& param) {
                           return param.param.device == "system" ? std::string("JackHost") : std::string("AlsaJackPlugin");
                         });

}  // namespace
}  // namespace tobrin_test
