// `tobrin live`'s JACK client: a MIDI input port, out_left and out_right
// (and one output per pad on request), the process callback that runs one
// LiveEngine cycle, and what the server tells it (xruns, a new sample rate
// or buffer size, going away) as flags for the control thread.
#pragma once

#include <jack/jack.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/live_engine.h"

namespace tobrin::cli {

struct LiveJackOptions {
  std::string serverName;  // empty: the default server ($JACK_DEFAULT_SERVER)
  std::string clientName = "tobrin";
  bool padOutputs = false;  // pad1_out ... pad16_out
};

class LiveJackClient {
 public:
  // Opens the client and registers its ports (never starts a server), or
  // null with `error` set. The engine must outlive the client.
  static std::unique_ptr<LiveJackClient> Open(const LiveJackOptions& options, LiveEngine& engine, std::string& error);
  ~LiveJackClient();
  LiveJackClient(const LiveJackClient&) = delete;
  LiveJackClient& operator=(const LiveJackClient&) = delete;

  bool Activate(std::string& error);

  uint32_t SampleRate() const;
  uint32_t BufferSize() const;
  // The client's name as the server gave it, and its ports' full names.
  std::string Name() const;
  std::vector<std::string> PortNames() const;

  // Connects the physical MIDI capture ports to the input and the first two
  // physical playback ports to out_left and out_right; returns what it
  // could not connect (empty when everything was).
  std::vector<std::string> ConnectToSystem();

  // Set from the server's threads, read by the control thread.
  bool ServerGone() const { return gone_.load(); }
  uint32_t Xruns() const { return xruns_.load(); }
  // A sample rate the server changed to, 0 when none since the last call.
  uint32_t TakeRateChange() { return rateChange_.exchange(0); }
  // A period the server changed to, 0 when none since the last call.
  uint32_t TakePeriodChange() { return periodChange_.exchange(0); }
  // Tells the server the outputs' delay behind midi_in: `frames` (the
  // converter's). Not on the audio thread.
  void SetDelay(uint32_t frames);
  uint32_t MidiOverflows() const { return overflows_.load(); }

 private:
  LiveJackClient(LiveEngine& engine) : engine_(engine) {}
  static int Process(jack_nframes_t frames, void* self);
  static int Xrun(void* self);
  static int SampleRateChanged(jack_nframes_t rate, void* self);
  static void Shutdown(jack_status_t code, const char* reason, void* self);
  static int PeriodChanged(jack_nframes_t frames, void* self);
  static void Latency(jack_latency_callback_mode_t mode, void* self);

  static constexpr uint32_t kMaxEvents = 512;  // MIDI events per cycle; more are dropped and counted

  LiveEngine& engine_;
  jack_client_t* client_ = nullptr;
  jack_port_t* midiIn_ = nullptr;
  jack_port_t* left_ = nullptr;
  jack_port_t* right_ = nullptr;
  std::vector<jack_port_t*> pads_;
  std::atomic<bool> gone_{false};
  std::atomic<uint32_t> xruns_{0}, rateChange_{0}, periodChange_{0}, overflows_{0}, delay_{0};
  uint32_t initialRate_ = 0, initialPeriod_ = 0;
  bool active_ = false;
  TimedMidi events_[kMaxEvents];
};

}  // namespace tobrin::cli
