// What the `tobrin live` tests play it with: the tool running in the
// background with its output in files, and two JACK clients of the test's
// own, one sending MIDI at exact frames of the server's clock and one
// recording the tool's outputs by the same clock.
#pragma once

#include <jack/jack.h>
#include <sys/types.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tobrin_test {

// `tobrin ARGUMENTS...` in the background, stdout and stderr into files of
// `folder`; killed when the object goes away while it still runs.
class BackgroundTool {
 public:
  BackgroundTool(const std::vector<std::string>& arguments, const std::string& folder);
  ~BackgroundTool();
  BackgroundTool(const BackgroundTool&) = delete;
  BackgroundTool& operator=(const BackgroundTool&) = delete;

  std::string Out() const;
  std::string Err() const;
  // Waits until stdout (or stderr) holds `text` `count` times; false when
  // the time ran out or the tool ended first.
  bool WaitForOut(const std::string& text, std::chrono::milliseconds timeout, std::size_t count = 1) const;
  bool WaitForErr(const std::string& text, std::chrono::milliseconds timeout, std::size_t count = 1) const;
  void Signal(int signal) const;
  // The exit status once it ended within `timeout` (128 + N for signal N).
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout);

 private:
  bool WaitFor(const std::string& path, const std::string& text, std::chrono::milliseconds timeout,
               std::size_t count) const;
  std::string outPath_, errPath_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// A MIDI message at a frame of the server's clock.
struct MidiAtFrame {
  uint64_t frame = 0;
  std::array<uint8_t, 3> bytes{};
  uint32_t size = 3;
};

// The sender and the recorder, connected to the tool's JACK client `tool`.
class LiveRig {
 public:
  static constexpr std::size_t kCapacity = 48000 * 30;  // frames recorded at most
  static constexpr std::size_t kMaxMessages = 256;

  explicit LiveRig(const std::string& server);
  ~LiveRig();
  LiveRig(const LiveRig&) = delete;
  LiveRig& operator=(const LiveRig&) = delete;

  bool Ready() const { return sender_ != nullptr && recorder_ != nullptr; }
  uint32_t Rate() const { return jack_get_sample_rate(sender_); }
  uint32_t Period() const { return jack_get_buffer_size(sender_); }
  // Connects to `tool`'s midi_in, out_left and out_right, waiting up to 10 s for its ports.
  bool ConnectTo(const std::string& tool);
  // The most frames of capture latency the server reports for port `name`.
  uint32_t CaptureLatency(const std::string& name) const;
  // The server's frame about now.
  uint64_t Now() const { return jack_frame_time(sender_); }
  // Sends `message` at its frame (after every earlier one's).
  void Send(const MidiAtFrame& message);
  // Waits until the recording reaches `frame`; false after `timeout`.
  bool WaitForFrame(uint64_t frame, std::chrono::milliseconds timeout) const;
  // The recorded left and right for frames [from, from + count).
  std::vector<float> Left(uint64_t from, std::size_t count) const { return Slice(left_, from, count); }
  std::vector<float> Right(uint64_t from, std::size_t count) const { return Slice(right_, from, count); }
  // Cycles the server missed, and messages sent after their frame had passed.
  int Xruns() const { return xruns_.load(); }
  int Late() const { return late_.load(); }

 private:
  static int SendCycle(jack_nframes_t frames, void* self);
  static int RecordCycle(jack_nframes_t frames, void* self);
  static int Xrun(void* self);
  std::vector<float> Slice(const std::vector<float>& samples, uint64_t from, std::size_t count) const;

  jack_client_t* sender_ = nullptr;
  jack_client_t* recorder_ = nullptr;
  jack_port_t* midiOut_ = nullptr;
  jack_port_t* inLeft_ = nullptr;
  jack_port_t* inRight_ = nullptr;
  std::array<MidiAtFrame, kMaxMessages> messages_{};
  std::atomic<std::size_t> messageCount_{0};
  std::size_t messagesSent_ = 0;  // the sender's
  std::vector<float> left_, right_;
  std::atomic<int64_t> firstFrame_{-1};  // the server frame of the first recorded sample
  std::atomic<std::size_t> recorded_{0};
  std::atomic<int> xruns_{0}, late_{0};
};

}  // namespace tobrin_test
