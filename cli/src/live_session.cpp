/*
 * Runs live play from the options to the exit status: it chooses and loads the kits, starts a JACK
 * client on the engine, then loops until a stop signal or a lost server. The loop is the control
 * side; sound is made in JACK's callbacks, which take new instruments and kits from the engine.
 * The engine lives through a reconnect while clients come and go, so kits and the note count carry
 * over. Problems before the loop are thrown as ToolError with the exit status to use.
 */
#include "cli/live_session.h"

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "cli/alsa_midi_input.h"
#include "cli/command_support.h"
#include "cli/kit_lookup.h"
#include "cli/kit_watcher.h"
#include "cli/live_engine.h"
#include "cli/live_jack_client.h"
#include "cli/live_kit.h"
#include "cli/preset_lookup.h"
#include "cli/printable_text.h"
#include "cli/tool_error.h"
#include "document/file_reference.h"
#include "document/kit_file.h"
#include "document/parameter_list.h"

namespace tobrin::cli {
namespace {

using namespace std::chrono_literals;

// The type a signal handler may write by the standard. It holds the signal's number and is not set
// back to 0, so a stop that ends WaitForServer is still seen by its caller.
volatile sig_atomic_t stopSignal = 0;

void OnStopSignal(int signal) { stopSignal = signal; }

// Ctrl-C, SIGTERM and SIGHUP end the play loop instead of the process.
class StopSignals {
 public:
  // The earlier actions are saved as the new ones go in, for the destructor to put back.
  StopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < 3; ++i) sigaction(kSignals[i], &action, &previous_[i]);
  }
  ~StopSignals() {
    for (std::size_t i = 0; i < 3; ++i) sigaction(kSignals[i], &previous_[i], nullptr);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  static constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction previous_[3] {};
};

// Chooses in this order: a kits folder, one kit, else a sound. "classic-electronic" is a kit,
// "x=3" is a setting and so a sound, and a lone --note is a sound too. Only the first argument is
// searched for '='.
LiveKitSource SourceOf(const LiveOptions& options) {
  LiveKitSource source;
  source.presetFolder = PresetFolder();
  const bool settings = !options.arguments.empty() && options.arguments[0].find('=') != std::string::npos;
  const bool sound = settings || !options.preset.empty() || (options.arguments.empty() && !options.note.empty());
  if (!options.kitsFolder.empty()) {
    if (!options.arguments.empty() || sound || !options.note.empty())
      throw ToolError("--kits plays the folder's kits: give no KIT, --preset, settings or --note with it", kExitUsage);
    // With an error code is_directory does not throw: a missing path is simply false and gets the
    // message below.
    std::error_code error;
    if (!std::filesystem::is_directory(options.kitsFolder, error))
      throw ToolError("cannot read the kits folder '" + options.kitsFolder + "': not a folder", kExitFailure);
    source.kind = LiveKitSource::Kind::kKitFolder;
    source.path = options.kitsFolder;
    return source;
  }
  if (!sound && !options.arguments.empty()) {
    if (options.arguments.size() > 1)
      throw ToolError("expected one KIT, not '" + options.arguments[1] + "' after it (settings go with a sound)",
                      kExitUsage);
    if (!options.note.empty()) throw ToolError("--note is for a single sound, not a kit", kExitUsage);
    source.kind = LiveKitSource::Kind::kKitFile;
    const std::string& kit = options.arguments[0];
    // A file path is used as it stands; a bare name such as "rock" becomes rock.kit in the kit
    // folder.
    source.path = tobrin::document::IsFilePath(kit, ".kit") ? kit : KitFolder() + "/" + kit + ".kit";
    return source;
  }
  if (options.preset == "-") throw ToolError("--preset - is not for live play: give a preset's name or file", kExitUsage);
  // A sound: its settings checked here, so that a wrong one is a usage error.
  ResolveOrThrow(tobrin::document::TableParameters(), CommandLineSettings(options.arguments), "the command line",
                 kExitUsage);
  source.kind = LiveKitSource::Kind::kSound;
  source.preset = options.preset;
  source.settings = options.arguments;
  // Without --note the source keeps its default note; a negative one means that the sound plays on
  // every note.
  if (!options.note.empty()) {
    const auto note = tobrin::document::ParseNote(options.note);
    if (!note)
      throw ToolError("--note: expected a MIDI note, 0..127 or a name from C-2 to G8 (C3 = 60), not '" + options.note + "'",
                      kExitUsage);
    source.note = *note;
  }
  return source;
}

// Reads the first kit for a kit file, so the set must not be empty; PlayLive checks that before
// the call.
std::string Describe(const LiveKitSource& source, const LiveKitSet& kits) {
  switch (source.kind) {
    case LiveKitSource::Kind::kKitFile:
      return "kit " + Printable(source.path) + " (" + std::to_string(kits.kits[0].data.padCount) + " pads)";
    case LiveKitSource::Kind::kKitFolder:
      // Programs are shown from 1 while the MIDI byte counts from 0: three kits read as 1..3 for
      // bytes 0..2.
      return std::to_string(kits.kits.size()) + " kits of " + Printable(source.path) + " (program change 1.." +
             std::to_string(kits.kits.size()) + ")";
    case LiveKitSource::Kind::kSound:
      return (source.preset.empty() ? std::string("a sound") : "preset " + Printable(source.preset)) +
             (source.note >= 0 ? " on note " + std::to_string(source.note) : std::string(" on every note"));
  }
  return {};
}

// The instrument for the client's rate; throws when the rate is out of reach.
std::unique_ptr<LiveInstrument> InstrumentFor(const LiveJackClient& client) {
  // Throws instead of returning null, so an unreachable rate also ends the waiting in
  // WaitForServer rather than being tried again.
  std::string error;
  auto instrument = LiveInstrument::Create(client.SampleRate(), error);
  if (!instrument) throw ToolError(error, kExitFailure);
  return instrument;
}

// Opens and starts a client playing `engine`, prints its ports and latency.
std::unique_ptr<LiveJackClient> StartClient(const LiveOptions& options, LiveEngine& engine, std::string& error) {
  // Returns null with `error` set when the client cannot be opened or activated. The instrument
  // needs the opened client's rate, and has to be with the engine before Activate, or the first
  // cycles would be silent.
  LiveJackOptions jack;
  jack.serverName = options.server;
  jack.clientName = options.clientName;
  jack.padOutputs = options.padOutputs;
  auto client = LiveJackClient::Open(jack, engine, error);
  if (!client) return nullptr;
  auto instrument = InstrumentFor(*client);
  const uint32_t converterDelay = instrument->LatencyFrames();
  engine.UseInstrument(std::move(instrument));
  if (!client->Activate(error)) return nullptr;
  // Comes after Activate, so that the recompute it triggers runs on an active client.
  client->SetDelay(converterDelay);
  std::string ports;
  for (const std::string& port : client->PortNames()) ports += (ports.empty() ? "" : ", ") + port;
  const uint32_t period = client->BufferSize();
  const double rate = client->SampleRate();
  std::printf("tobrin: JACK client '%s' at %.0f Hz, %u frames a period; ports %s\n", client->Name().c_str(), rate,
              period, ports.c_str());
  // A period of 256 and a converter delay of 32 at 48000 Hz print as 288 frames, 6.00 ms.
  std::printf("tobrin: latency %u frames (%.2f ms): one period of %u + %u of the rate converter\n",
              period + converterDelay, 1000.0 * (period + converterDelay) / rate, period, converterDelay);
  // A missing connection is only a warning: the ports exist and can still be connected by hand.
  if (options.connect) {
    for (const std::string& failed : client->ConnectToSystem())
      std::fprintf(stderr, "tobrin: warning: not connected: %s\n", failed.c_str());
  }
  std::fflush(stdout);
  return client;
}

// Tries to start a client every quarter of a second until it starts (or a
// stop signal came: null).
std::unique_ptr<LiveJackClient> WaitForServer(const LiveOptions& options, LiveEngine& engine) {
  std::unique_ptr<LiveJackClient> client;
  while (stopSignal == 0 && !client) {
    // Sleeps first, because the caller has just found the server missing.
    std::this_thread::sleep_for(250ms);
    // The reason is dropped, or the same message would come four times a second.
    std::string ignored;
    client = StartClient(options, engine, ignored);
  }
  return client;
}

}  // namespace

// Returns 0 after a stop signal, also one that came while waiting, and kExitFailure when the
// server goes away without --reconnect.
int PlayLive(const LiveOptions& options) {
  LiveOptions effective = options;
  // Nothing named: the first shipped kit; a --note alone: the default sound on it.
  if (effective.arguments.empty() && effective.kitsFolder.empty() && effective.preset.empty() && effective.note.empty())
    effective.arguments.push_back("classic-electronic");
  const LiveKitSource source = SourceOf(effective);
  const std::vector<LiveKitLoad> loads = LoadLiveKits(source);
  std::string error;
  std::unique_ptr<LiveKitSet> kits = FirstKitSet(loads, error);
  const bool shippedName = source.kind == LiveKitSource::Kind::kKitFile && effective.kitsFolder.empty() &&
                           !tobrin::document::IsFilePath(effective.arguments[0], ".kit");
  // rfind from position 0 tests for a prefix: the hint about shipped kits is added only when the
  // file could not be read, not when its text is wrong.
  if (!kits && shippedName && error.rfind("cannot read", 0) == 0)
    error += " (no shipped kit '" + effective.arguments[0] + "'; the shipped kits are in " + KitFolder() + ")";
  if (!kits) throw ToolError(error, kExitFailure);
  if (kits->kits.empty()) throw ToolError("no .kit files in '" + source.path + "'", kExitFailure);
  // Made now, because the set is moved into the engine below.
  const std::string description = Describe(source, *kits);

  // Declared before the client, the ALSA input and the watcher, which refer to it, so it is
  // destroyed after them.
  LiveEngine engine;
  engine.UseKits(std::move(kits));
  // In place before the first client is started, so that Ctrl-C also ends the wait for a server.
  const StopSignals signals;
  std::unique_ptr<LiveJackClient> client = StartClient(effective, engine, error);
  if (!client && effective.reconnect) {
    std::fprintf(stderr, "tobrin: %s; waiting for it (--reconnect)\n", error.c_str());
    client = WaitForServer(effective, engine);
    if (!client) return 0;  // stopped while waiting
  }
  if (!client) throw ToolError(error, kExitFailure);
  std::unique_ptr<AlsaMidiInput> alsa;
  if (effective.alsaMidi) {
    // Writes into the engine's queue and not to the client, so it keeps working across a
    // reconnect.
    alsa = AlsaMidiInput::Open(effective.clientName, engine.Queue(), error);
    if (!alsa) throw ToolError(error, kExitFailure);
    std::printf("tobrin: ALSA sequencer port %s\n", alsa->Address().c_str());
  }
  std::printf("tobrin: playing %s; Ctrl-C stops\n", description.c_str());
  std::fflush(stdout);
  // Gets the loads the playing kits came from. As the last object declared it is the first
  // destroyed, while the engine still exists.
  const KitWatcher watcher(source, loads, engine, stderr);

  uint32_t xruns = 0;
  int status = 0;
  while (stopSignal == 0) {
    std::this_thread::sleep_for(20ms);
    engine.Collect();
    // Zero means no change. A converter is built for one rate, so a new rate needs a new
    // instrument; the engine carries the program and the note count over to it.
    if (const uint32_t rate = client->TakeRateChange()) {
      std::printf("tobrin: the server now runs at %u Hz\n", rate);
      std::fflush(stdout);
      auto instrument = InstrumentFor(*client);
      client->SetDelay(instrument->LatencyFrames());
      engine.UseInstrument(std::move(instrument));
    }
    // The period does not enter into the instrument, so only the printed latency changes.
    if (const uint32_t period = client->TakePeriodChange()) {
      std::printf("tobrin: the server now runs %u frames a period: latency %u frames\n", period,
                  period + engine.LatencyFrames());
      std::fflush(stdout);
    }
    if (!client->ServerGone()) continue;
    if (!effective.reconnect) {
      std::fprintf(stderr, "tobrin: the JACK server went away\n");
      status = kExitFailure;
      break;
    }
    std::fprintf(stderr, "tobrin: the JACK server went away; waiting for it (--reconnect)\n");
    // The count belongs to the client and must be read before the reset. With 2 xruns before a
    // reconnect and 3 after it, the last line says 5.
    xruns += client->Xruns();
    // Closes the old client before a new one is opened under the same name.
    client.reset();
    client = WaitForServer(effective, engine);
    if (!client) break;
  }
  // The client is null when a stop came during the wait; its xruns were added already.
  if (client) xruns += client->Xruns();
  // Closing first ends the process calls, so the note count printed next is final.
  client.reset();
  std::printf("tobrin: stopped after %llu notes; %u xruns\n", static_cast<unsigned long long>(engine.NotesPlayed()),
              xruns);
  std::fflush(stdout);
  return status;
}

}  // namespace tobrin::cli
