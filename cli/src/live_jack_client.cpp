/*
 * Connects a LiveEngine to a JACK server: it registers the ports, then hands the buffers and MIDI
 * events of each process cycle to the engine. Open comes first, then Activate, after which the
 * server calls the static callbacks with a raw pointer to this object, so the object must stay
 * alive until its destructor has closed the client. Callbacks leave news such as a new rate, a new
 * period or a lost server in atomics for another thread to pick up.
 */
#include "cli/live_jack_client.h"

#include <jack/midiport.h>

#include <algorithm>
#include <cerrno>

namespace tobrin::cli {
namespace {

// libjack's own messages ("Cannot connect to server socket", the lines of
// a server that went away) would stand beside the tool's one line on each.
void Quiet(const char*) {}

}  // namespace

// Returns null with `error` set on failure; the half-built object's destructor then closes the
// JACK client if one was opened. The callbacks are set here because JACK wants them in place
// before activation.
std::unique_ptr<LiveJackClient> LiveJackClient::Open(const LiveJackOptions& options, LiveEngine& engine,
                                                     std::string& error) {
  std::unique_ptr<LiveJackClient> client(new LiveJackClient(engine));
  jack_set_error_function(Quiet);
  jack_set_info_function(Quiet);
  jack_status_t status{};
  // Without a running server the open fails instead of launching one. JackServerName makes the
  // library read the extra argument after `status`, so flag and name must go together.
  int flags = JackNoStartServer;
  if (!options.serverName.empty()) flags |= JackServerName;
  client->client_ = jack_client_open(options.clientName.c_str(), static_cast<jack_options_t>(flags), &status,
                                     options.serverName.empty() ? nullptr : options.serverName.c_str());
  if (client->client_ == nullptr) {
    error = "cannot reach the JACK server" +
            (options.serverName.empty() ? std::string() : " '" + options.serverName + "'") +
            ((status & JackServerFailed) != 0 ? ": no server is running (start one, e.g. 'jackd -d alsa', or PipeWire's JACK)"
                                               : ": status 0x" + std::to_string(static_cast<unsigned>(status)));
    return nullptr;
  }
  jack_client_t* c = client->client_;
  client->midiIn_ = jack_port_register(c, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
  client->left_ = jack_port_register(c, "out_left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
  client->right_ = jack_port_register(c, "out_right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
  bool registered = client->midiIn_ != nullptr && client->left_ != nullptr && client->right_ != nullptr;
  if (options.padOutputs) {
    for (std::size_t p = 0; p < tobrin::instrument::kKitPads; ++p) {
      const std::string name = "pad" + std::to_string(p + 1) + "_out";
      jack_port_t* port = jack_port_register(c, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
      registered = registered && port != nullptr;
      // A null port can be stored here, but then `registered` is false and the client is not
      // returned.
      client->pads_.push_back(port);
    }
  }
  if (!registered) {
    error = "cannot register the JACK ports";
    return nullptr;
  }
  // Read before the callbacks are set, which compare against these two values to tell a real
  // change from the first call.
  client->initialRate_ = jack_get_sample_rate(c);
  client->initialPeriod_ = jack_get_buffer_size(c);
  jack_set_buffer_size_callback(c, &LiveJackClient::PeriodChanged, client.get());
  jack_set_latency_callback(c, &LiveJackClient::Latency, client.get());
  jack_set_process_callback(c, &LiveJackClient::Process, client.get());
  jack_set_xrun_callback(c, &LiveJackClient::Xrun, client.get());
  jack_set_sample_rate_callback(c, &LiveJackClient::SampleRateChanged, client.get());
  jack_on_info_shutdown(c, &LiveJackClient::Shutdown, client.get());
  return client;
}

// client_ is null when the open failed, and there is nothing to close. Deactivating first stops
// the process calls before the client is closed.
LiveJackClient::~LiveJackClient() {
  if (client_ == nullptr) return;
  // A server that went away has ended the client's threads; closing it
  // still frees what the library holds.
  if (active_ && !gone_.load()) jack_deactivate(client_);
  jack_client_close(client_);
}

// Process may run on JACK's thread before this returns, so the engine should have its instrument
// by then. active_ tells the destructor to deactivate.
bool LiveJackClient::Activate(std::string& error) {
  if (jack_activate(client_) != 0) {
    error = "cannot activate the JACK client";
    return false;
  }
  active_ = true;
  return true;
}

uint32_t LiveJackClient::SampleRate() const { return jack_get_sample_rate(client_); }
uint32_t LiveJackClient::BufferSize() const { return jack_get_buffer_size(client_); }
std::string LiveJackClient::Name() const { return jack_get_client_name(client_); }

// Full names, with the client's name in front, as in "name:midi_in".
std::vector<std::string> LiveJackClient::PortNames() const {
  std::vector<std::string> names{jack_port_name(midiIn_), jack_port_name(left_), jack_port_name(right_)};
  for (jack_port_t* port : pads_) names.push_back(jack_port_name(port));
  return names;
}

// Needs an activated client, as JACK connects only ports of active ones. One failed connection
// does not stop the others; the failed ones are returned as text.
std::vector<std::string> LiveJackClient::ConnectToSystem() {
  std::vector<std::string> failed;
  const auto connect = [&](const char* from, const char* to) {
    const int result = jack_connect(client_, from, to);
    // EEXIST means the two ports are already connected, which is the wanted state.
    if (result != 0 && result != EEXIST) failed.push_back(std::string(from) + " -> " + to);
  };
  // A hardware MIDI input is an output port in JACK's graph, since it sends data to clients. The
  // list ends with a null pointer and must be freed with jack_free.
  if (const char** sources = jack_get_ports(client_, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsPhysical | JackPortIsOutput)) {
    for (std::size_t i = 0; sources[i] != nullptr; ++i) connect(sources[i], jack_port_name(midiIn_));
    jack_free(sources);
  }
  const char** sinks = jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput);
  if (sinks == nullptr || sinks[0] == nullptr) {
    failed.push_back("no physical playback ports");
  } else {
    connect(jack_port_name(left_), sinks[0]);
    // With a single playback port both sides go to it, and JACK mixes them.
    connect(jack_port_name(right_), sinks[1] != nullptr ? sinks[1] : sinks[0]);
  }
  if (sinks != nullptr) jack_free(sinks);
  return failed;
}

// Runs on JACK's realtime thread, so it uses the fixed events_ array and allocates nothing itself.
int LiveJackClient::Process(jack_nframes_t frames, void* self) {
  auto& client = *static_cast<LiveJackClient*>(self);
  LiveOutputs outputs;
  outputs.left = static_cast<float*>(jack_port_get_buffer(client.left_, frames));
  outputs.right = static_cast<float*>(jack_port_get_buffer(client.right_, frames));
  for (std::size_t p = 0; p < client.pads_.size(); ++p)
    outputs.pads[p] = static_cast<float*>(jack_port_get_buffer(client.pads_[p], frames));
  void* midi = jack_port_get_buffer(client.midiIn_, frames);
  const uint32_t available = jack_midi_get_event_count(midi);
  const uint32_t count = available < kMaxEvents ? available : kMaxEvents;
  // Events past kMaxEvents are dropped and counted: three too many add 3 to overflows_.
  if (available > count) client.overflows_.fetch_add(available - count, std::memory_order_relaxed);
  uint32_t kept = 0;
  for (uint32_t i = 0; i < count; ++i) {
    jack_midi_event_t event;
    if (jack_midi_event_get(&event, midi, i) != 0) continue;
    // The bytes stay in JACK's buffer, valid for this cycle only. An unreadable event leaves no
    // gap, as kept moves only on success.
    client.events_[kept++] = TimedMidi{event.time, event.buffer, static_cast<uint32_t>(event.size)};
  }
  // jack_last_frame_time gives the server's frame at the start of this cycle.
  client.engine_.Cycle(outputs, jack_last_frame_time(client.client_), frames, client.events_, kept);
  return 0;
}

int LiveJackClient::Xrun(void* self) {
  static_cast<LiveJackClient*>(self)->xruns_.fetch_add(1);
  return 0;
}

int LiveJackClient::SampleRateChanged(jack_nframes_t rate, void* self) {
  auto& client = *static_cast<LiveJackClient*>(self);
  // Called once on activation with the rate the client opened at.
  if (rate != client.initialRate_) {
    // Holds the last rate seen from here on, so 48000 to 44100 and back counts as two changes,
    // while a repeated call with the same rate counts as none.
    client.initialRate_ = rate;
    client.rateChange_.store(rate);
  }
  return 0;
}

int LiveJackClient::PeriodChanged(jack_nframes_t frames, void* self) {
  auto& client = *static_cast<LiveJackClient*>(self);
  // Called once on activation with the period the client opened at.
  if (frames != client.initialPeriod_) {
    client.initialPeriod_ = frames;
    // The value waits here for the control thread, as a rate change does; nothing is rebuilt in
    // the callback.
    client.periodChange_.store(frames);
  }
  return 0;
}

void LiveJackClient::SetDelay(uint32_t frames) {
  // The new delay is stored before the recompute, which makes JACK call Latency, and Latency reads
  // it. An unchanged delay skips that work.
  if (delay_.exchange(frames) != frames) jack_recompute_total_latencies(client_);
}

// The outputs sound the converter's delay after midi_in: capture latency
// flows from midi_in to the outputs, playback latency the other way.
void LiveJackClient::Latency(jack_latency_callback_mode_t mode, void* self) {
  auto& client = *static_cast<LiveJackClient*>(self);
  const uint32_t delay = client.delay_.load();
  std::vector<jack_port_t*> outputs{client.left_, client.right_};
  outputs.insert(outputs.end(), client.pads_.begin(), client.pads_.end());
  jack_latency_range_t range{};
  if (mode == JackCaptureLatency) {
    jack_port_get_latency_range(client.midiIn_, JackCaptureLatency, &range);
    range.min += delay;
    range.max += delay;
    for (jack_port_t* port : outputs) jack_port_set_latency_range(port, JackCaptureLatency, &range);
    return;
  }
  // Starts inverted so that the first port sets both ends. Outputs of 256..256 and 512..1024 with
  // a delay of 20 give midi_in 276..1044.
  jack_latency_range_t widest{~0u, 0};
  for (jack_port_t* port : outputs) {
    jack_port_get_latency_range(port, JackPlaybackLatency, &range);
    widest.min = std::min(widest.min, range.min);
    widest.max = std::max(widest.max, range.max);
  }
  if (widest.min > widest.max) widest.min = widest.max;
  widest.min += delay;
  widest.max += delay;
  jack_port_set_latency_range(client.midiIn_, JackPlaybackLatency, &widest);
}

// Only sets a flag: the client must not be closed from inside this callback, so that is left to
// its owner.
void LiveJackClient::Shutdown(jack_status_t, const char*, void* self) { static_cast<LiveJackClient*>(self)->gone_.store(true); }

}  // namespace tobrin::cli
