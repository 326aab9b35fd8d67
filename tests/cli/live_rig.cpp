/*
 * Runs the tool as a child process and exchanges MIDI and audio with it through two JACK clients.
 * The child's output goes to files, which the waiting methods reread until the wanted text shows
 * up. Frame numbers of the JACK clock tie the two clients together: a message queued for a frame
 * goes out in the cycle holding it, and samples are stored by their distance from the first
 * recorded frame. The test thread and the JACK callbacks share the message queue and the recording
 * through atomic counters. ConnectTo has to succeed before messages and sound can flow.
 */
#include "tests/cli/live_rig.h"

#include <fcntl.h>
#include <jack/midiport.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace tobrin_test {

using namespace std::chrono_literals;

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Matches don't overlap: "aaa" holds "aa" once. `part` must not be empty, since the search moves
// on by its length.
std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// Retries for up to 10 s, so the server may still be starting. JackNoStartServer makes an attempt
// fail rather than launch a server, and JackServerName makes JACK read the extra `server`
// argument.
jack_client_t* OpenClient(const std::string& name, const std::string& server) {
  for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;
       std::this_thread::sleep_for(50ms)) {
    jack_status_t status{};
    jack_client_t* client = jack_client_open(name.c_str(), static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                             &status, server.c_str());
    if (client != nullptr) return client;
  }
  return nullptr;
}

}  // namespace

BackgroundTool::BackgroundTool(const std::vector<std::string>& arguments, const std::string& folder)
    : outPath_(folder + "/tool.out"), errPath_(folder + "/tool.err") {
  std::vector<std::string> argv{TOBRIN_TOOL_PATH};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> pointers;
  // These point into the strings of `argv`, which must stay unchanged until the spawn. The list
  // has to end with a null pointer.
  for (std::string& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // With -1 the other methods treat the tool as not running: signals go nowhere and waits end at
  // once.
  if (posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, pointers.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

BackgroundTool::~BackgroundTool() {
  // Once `status_` is set the child has been reaped and its pid may belong to another process, so
  // it must not be signalled.
  if (pid_ <= 0 || status_) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

std::string BackgroundTool::Out() const { return ReadAll(outPath_); }
std::string BackgroundTool::Err() const { return ReadAll(errPath_); }

bool BackgroundTool::WaitFor(const std::string& path, const std::string& text, std::chrono::milliseconds timeout,
                             std::size_t count) const {
  for (auto deadline = std::chrono::steady_clock::now() + timeout; std::chrono::steady_clock::now() < deadline;
       std::this_thread::sleep_for(10ms)) {
    // Text is checked before the process state, so output counts even when the tool has already
    // ended.
    if (Occurrences(ReadAll(path), text) >= count) return true;
    siginfo_t info{};
    // WNOWAIT leaves the exit status for WaitForExit to collect. The file is read once more
    // because the tool may have written between the last read and its end.
    if (pid_ <= 0 || status_ ||
        (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0))
      return Occurrences(ReadAll(path), text) >= count;
  }
  return false;
}

bool BackgroundTool::WaitForOut(const std::string& text, std::chrono::milliseconds timeout, std::size_t count) const {
  return WaitFor(outPath_, text, timeout, count);
}

bool BackgroundTool::WaitForErr(const std::string& text, std::chrono::milliseconds timeout, std::size_t count) const {
  return WaitFor(errPath_, text, timeout, count);
}

void BackgroundTool::Signal(int signal) const {
  if (pid_ > 0 && !status_) ::kill(pid_, signal);
}

// A child can be reaped only once, so the result is kept in `status_` for later calls. A tool
// killed by SIGKILL (9) gives 137.
std::optional<int> BackgroundTool::WaitForExit(std::chrono::milliseconds timeout) {
  if (status_ || pid_ <= 0) return status_;
  for (auto deadline = std::chrono::steady_clock::now() + timeout;; std::this_thread::sleep_for(5ms)) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return status_;
    }
    // Tested after waitpid, so a zero timeout still polls once.
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
  }
}

// The buffers get their full size here, so recording needs no allocation in the realtime callback.
// Ports and callbacks come before activation, as cycles may start right after it. If either client
// failed to open, nothing is set up and Ready() is false.
LiveRig::LiveRig(const std::string& server) : left_(kCapacity, 0.0f), right_(kCapacity, 0.0f) {
  sender_ = OpenClient("live-sender", server);
  recorder_ = OpenClient("live-recorder", server);
  if (sender_ == nullptr || recorder_ == nullptr) return;
  midiOut_ = jack_port_register(sender_, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  inLeft_ = jack_port_register(recorder_, "in_left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  inRight_ = jack_port_register(recorder_, "in_right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  jack_set_process_callback(sender_, &LiveRig::SendCycle, this);
  jack_set_process_callback(recorder_, &LiveRig::RecordCycle, this);
  jack_set_xrun_callback(recorder_, &LiveRig::Xrun, this);
  jack_activate(sender_);
  jack_activate(recorder_);
}

// The callbacks use this object's members, so both clients are stopped before those go away.
LiveRig::~LiveRig() {
  for (jack_client_t* client : {sender_, recorder_}) {
    if (client == nullptr) continue;
    jack_deactivate(client);
    jack_client_close(client);
  }
}

bool LiveRig::ConnectTo(const std::string& tool) {
  for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;
       std::this_thread::sleep_for(20ms)) {
    const int midi = jack_connect(sender_, jack_port_name(midiOut_), (tool + ":midi_in").c_str());
    // EEXIST means an earlier pass already made this connection, so it counts as success.
    if (midi != 0 && midi != EEXIST) continue;
    const int left = jack_connect(recorder_, (tool + ":out_left").c_str(), jack_port_name(inLeft_));
    const int right = jack_connect(recorder_, (tool + ":out_right").c_str(), jack_port_name(inRight_));
    if ((left == 0 || left == EEXIST) && (right == 0 || right == EEXIST)) return true;
  }
  return false;
}

uint32_t LiveRig::CaptureLatency(const std::string& name) const {
  jack_port_t* port = jack_port_by_name(sender_, name.c_str());
  // An unknown port gives the largest uint32_t, not zero, which could be a real latency.
  if (port == nullptr) return ~0u;
  jack_latency_range_t range{};
  jack_port_get_latency_range(port, JackCaptureLatency, &range);
  return range.max;
}

// The slot is filled before the release store publishes it to SendCycle. Slots aren't reused, so a
// rig takes 256 messages in its lifetime and ignores further ones. Queue them in frame order: a
// later message at the head holds back those behind it.
void LiveRig::Send(const MidiAtFrame& message) {
  const std::size_t count = messageCount_.load();
  if (count >= kMaxMessages) return;
  messages_[count] = message;
  messageCount_.store(count + 1, std::memory_order_release);
}

bool LiveRig::WaitForFrame(uint64_t frame, std::chrono::milliseconds timeout) const {
  for (auto deadline = std::chrono::steady_clock::now() + timeout; std::chrono::steady_clock::now() < deadline;
       std::this_thread::sleep_for(10ms)) {
    const int64_t first = firstFrame_.load();
    // With first 1000 and 256 samples recorded, frame 1255 is there and 1256 is not.
    if (first >= 0 && static_cast<uint64_t>(first) + recorded_.load() > frame) return true;
  }
  return false;
}

// Frames outside the recording read as silence. With first 1000, a slice of 4 from 998 is two
// zeros, then samples 0 and 1.
std::vector<float> LiveRig::Slice(const std::vector<float>& samples, uint64_t from, std::size_t count) const {
  std::vector<float> slice(count, 0.0f);
  const int64_t first = firstFrame_.load();
  const std::size_t recorded = recorded_.load();
  for (std::size_t i = 0; i < count; ++i) {
    const int64_t at = static_cast<int64_t>(from + i) - first;
    if (first >= 0 && at >= 0 && static_cast<std::size_t>(at) < recorded) slice[i] = samples[static_cast<std::size_t>(at)];
  }
  return slice;
}

int LiveRig::SendCycle(jack_nframes_t frames, void* self) {
  auto& rig = *static_cast<LiveRig*>(self);
  void* buffer = jack_port_get_buffer(rig.midiOut_, frames);
  // JACK requires this in every cycle before events are written.
  jack_midi_clear_buffer(buffer);
  const uint64_t start = jack_last_frame_time(rig.sender_);
  const std::size_t count = rig.messageCount_.load(std::memory_order_acquire);
  // For a cycle of 256 frames starting at 1024, a message at 1100 gets offset 76, one at 1000 goes
  // out at offset 0 and counts as late, and one at 1280 waits for the next cycle.
  while (rig.messagesSent_ < count && rig.messages_[rig.messagesSent_].frame < start + frames) {
    const MidiAtFrame& message = rig.messages_[rig.messagesSent_++];
    if (message.frame < start) ++rig.late_;
    const auto offset = static_cast<jack_nframes_t>(message.frame < start ? 0 : message.frame - start);
    jack_midi_event_write(buffer, offset, message.bytes.data(), message.size);
  }
  return 0;
}

int LiveRig::RecordCycle(jack_nframes_t frames, void* self) {
  auto& rig = *static_cast<LiveRig*>(self);
  const auto* left = static_cast<const float*>(jack_port_get_buffer(rig.inLeft_, frames));
  const auto* right = static_cast<const float*>(jack_port_get_buffer(rig.inRight_, frames));
  const int64_t start = jack_last_frame_time(rig.recorder_);
  if (rig.firstFrame_.load() < 0) rig.firstFrame_.store(start);
  // The position comes from the clock, not from the number of samples so far, so a missed cycle
  // leaves a gap of zeros and later samples keep their true frames.
  std::size_t at = static_cast<std::size_t>(start - rig.firstFrame_.load());
  for (jack_nframes_t i = 0; i < frames && at < kCapacity; ++i, ++at) {
    rig.left_[at] = left[i];
    rig.right_[at] = right[i];
  }
  // Stored after the samples, so a reader that sees the new count sees them too. Once the buffers
  // are full it stays at kCapacity.
  rig.recorded_.store(std::min(at, kCapacity), std::memory_order_release);
  return 0;
}

// Registered on the recorder only, so one xrun isn't counted by both clients.
int LiveRig::Xrun(void* self) {
  ++static_cast<LiveRig*>(self)->xruns_;
  return 0;
}

}  // namespace tobrin_test
