// `tobrin live` for real: a JACK server of the test's own (the dummy
// driver), the tool playing a kit on it, a client of the test's own sending
// MIDI at exact frames of the server's clock and another recording the
// tool's outputs by the same clock.
#include <alsa/asoundlib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host_rendering.h"
#include "tests/cli/jack_test_server.h"
#include "tests/cli/live_rig.h"
#include "tests/lv2/kit_host.h"
#include "tool_runner.h"

namespace tobrin_test {
namespace {

using namespace std::chrono_literals;

// Tempo 105 at four ticks a beat: a tick is exactly 6300 samples at 44100 Hz.
constexpr int kTick = 6300;

// Three pads at centre pan, one of them at -3 dB, and a choke group.
constexpr char kKit[] =
    "tobrin-kit 1\n"
    "pad kick   C1  punchy-kick\n"
    "pad snare  D1  noise-snare  level -3\n"
    "pad closed Gb1 noise-hat    choke hats\n"
    "pad open   Bb1 open-hat     choke hats\n";

struct Note {
  int tick;
  const char* pad;
  uint8_t note;
  uint8_t velocity;
  uint8_t channel = 0;  // 0..15
  bool heard = true;    // false: the tool must ignore it
};

MidiAtFrame NoteOn(uint64_t frame, uint8_t note, uint8_t velocity, uint8_t channel = 0) {
  MidiAtFrame message;
  message.frame = frame;
  message.bytes = {static_cast<uint8_t>(0x90 | channel), note, velocity};
  return message;
}

MidiAtFrame ProgramChange(uint64_t frame, uint8_t program) {
  MidiAtFrame message;
  message.frame = frame;
  message.bytes = {0xC0, program, 0};
  message.size = 2;
  return message;
}

// `tobrin render` of the heard notes as a pattern on the kit file `kitPath`.
std::vector<float> RenderNotes(const ScratchFolder& folder, const std::string& kitPath, const std::vector<Note>& notes) {
  std::string pattern = "tobrin-pattern 1\ntempo 105\nkit " + kitPath + "\n";
  for (const Note& note : notes)
    if (note.heard) pattern += std::to_string(note.tick) + " " + note.pad + " " + std::to_string(2 * note.velocity) + "\n";
  folder.Write("notes.pattern", pattern);
  const ToolRun render = RunTool({"render", folder.File("notes.pattern"), "-o", folder.File("notes.wav")});
  EXPECT_EQ(render.exitCode, 0) << render.err;
  return ReadSoundFile(folder.File("notes.wav")).samples;
}

// The first sample of `a` that differs from `b` in its bits, or -1.
long FirstDifference(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return static_cast<long>(std::min(a.size(), b.size()));
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!SameBits(a[i], b[i])) return static_cast<long>(i);
  return -1;
}

std::size_t FirstSound(const std::vector<float>& samples) {
  std::size_t i = 0;
  while (i < samples.size() && samples[i] == 0.0f) ++i;
  return i;
}

// A server, the tool on it and the rig connected to the tool.
class LiveSession {
 public:
  LiveSession(int rate, int period, const std::string& tag) : name_("tobrin-live-" + tag + "-" + std::to_string(::getpid())) {
    server_ = std::make_unique<DummyJackServer>(name_, rate, period);
  }

  // False with `why` set when no server could start (the test skips).
  bool ServerUp(std::string& why) {
    if (!server_->Started()) {
      why = "no JACK server: cannot run jackd (Debian package jackd2)";
      return false;
    }
    rig_ = std::make_unique<LiveRig>(name_);
    if (!rig_->Ready()) {
      why = "no JACK server: jackd -d dummy did not start within 10 s";
      return false;
    }
    return true;
  }

  // Starts `tobrin live ARGUMENTS` on the server (ending one started
  // before) under a client name of its own and connects the rig.
  ::testing::AssertionResult Start(const std::vector<std::string>& arguments) {
    tool_.reset();
    const std::string client = "tool" + std::to_string(starts_++);
    std::vector<std::string> all{"live", "--server", name_, "--name", client};
    all.insert(all.end(), arguments.begin(), arguments.end());
    tool_ = std::make_unique<BackgroundTool>(all, folder_.Path());
    if (!tool_->WaitForOut("playing", 10s)) return ::testing::AssertionFailure() << "did not start: " << tool_->Err();
    if (!rig_->ConnectTo(client)) return ::testing::AssertionFailure() << "ports not found: " << tool_->Out();
    toolName_ = client;
    std::this_thread::sleep_for(100ms);  // the connections take effect
    return ::testing::AssertionSuccess();
  }

  // A frame far enough ahead to send messages for.
  uint64_t Ahead() const { return rig_->Now() + 4 * rig_->Period() + 4096; }

  // Sends `messages` and waits until `until` is recorded.
  ::testing::AssertionResult Play(const std::vector<MidiAtFrame>& messages, uint64_t until) {
    const int late = rig_->Late();
    for (const MidiAtFrame& message : messages) rig_->Send(message);
    if (!rig_->WaitForFrame(until, 30s)) return ::testing::AssertionFailure() << "the recording stalled";
    if (rig_->Late() != late) return ::testing::AssertionFailure() << "messages were sent late";
    return ::testing::AssertionSuccess();
  }

  DummyJackServer& Server() { return *server_; }
  LiveRig& Rig() { return *rig_; }
  BackgroundTool& Tool() { return *tool_; }
  const ScratchFolder& Folder() const { return folder_; }

 private:
  std::string name_;
  ScratchFolder folder_;
  std::unique_ptr<DummyJackServer> server_;
  std::unique_ptr<LiveRig> rig_;
  std::unique_ptr<BackgroundTool> tool_;
  int starts_ = 0;
  std::string toolName_;

 public:
  // The JACK client name of the tool started last.
  const std::string& ToolName() const { return toolName_; }
};

// Runs `attempt` (it starts the tool, plays and returns what was wrong, or
// nothing) again, up to three times, while the server missed cycles during
// it or the test's own thread sent a message late: on a loaded machine
// either can happen, and neither is the tool's fault. A fresh tool each
// time, as the machines keep state.
template <class Attempt>
std::string WithoutMissedCycles(LiveSession& session, Attempt attempt) {
  std::string problem;
  for (int i = 0; i < 3; ++i) {
    const int xruns = session.Rig().Xruns(), late = session.Rig().Late();
    problem = attempt();
    if (problem.empty() || (session.Rig().Xruns() == xruns && session.Rig().Late() == late)) break;
    problem += " (" + std::to_string(session.Rig().Xruns() - xruns) + " missed cycles, " +
               std::to_string(session.Rig().Late() - late) + " messages late)";
  }
  return problem;
}

#define START_SERVER_OR_SKIP(session)                \
  do {                                               \
    std::string why;                                 \
    if (!(session).ServerUp(why)) GTEST_SKIP() << why; \
  } while (false)

// Starts the tool with `arguments`, plays `notes` (at tick × 6300 frames)
// to it at 44100 Hz and checks that both outputs equal the render of the
// heard notes on `kitPath` bit for bit, from the first note's frame on,
// with silence before it.
void ExpectHeardAsRendered(LiveSession& session, const std::vector<std::string>& arguments, const std::string& kitPath,
                           const std::vector<Note>& notes) {
  const std::vector<float> expected = RenderNotes(session.Folder(), kitPath, notes);
  ASSERT_GT(expected.size(), 0u);
  const std::string problem = WithoutMissedCycles(session, [&]() -> std::string {
    const auto started = session.Start(arguments);
    if (!started) return started.message();
    const uint64_t base = session.Ahead();
    std::vector<MidiAtFrame> messages;
    for (const Note& note : notes)
      messages.push_back(NoteOn(base + static_cast<uint64_t>(note.tick * kTick), note.note, note.velocity, note.channel));
    constexpr std::size_t kBefore = 2000;
    const auto played = session.Play(messages, base + expected.size() + 1000);
    if (!played) return played.message();
    const std::vector<float> left = session.Rig().Left(base - kBefore, expected.size() + kBefore);
    const std::vector<float> right = session.Rig().Right(base - kBefore, expected.size() + kBefore);
    for (std::size_t i = 0; i < kBefore; ++i)
      if (left[i] != 0.0f) return "sound before the first note, " + std::to_string(kBefore - i) + " frames before";
    const std::vector<float> heardLeft(left.begin() + kBefore, left.end()), heardRight(right.begin() + kBefore, right.end());
    if (const long at = FirstDifference(heardLeft, expected); at >= 0) return "left differs at " + std::to_string(at);
    if (const long at = FirstDifference(heardRight, expected); at >= 0) return "right differs at " + std::to_string(at);
    return {};
  });
  EXPECT_EQ(problem, "");
}

TEST(LivePlaying, HitsAt44100EqualTheRenderedPatternOnTheirFrames) {
  LiveSession session(44100, 256, "render");
  START_SERVER_OR_SKIP(session);
  session.Folder().Write("test.kit", kKit);
  const std::string kit = session.Folder().File("test.kit");
  // Overlapping hits at four velocities, a note without a pad, and the
  // closed hat cutting the open one.
  ExpectHeardAsRendered(session, {kit}, kit,
                        {{0, "kick", 36, 64}, {1, "snare", 38, 100}, {1, "open", 46, 127}, {2, "none", 37, 90, 0, false},
                         {3, "closed", 42, 30}, {3, "kick", 36, 1}});
  session.Tool().Signal(SIGINT);
  EXPECT_EQ(session.Tool().WaitForExit(5s), 0);
  EXPECT_NE(session.Tool().Out().find("stopped after 5 notes"), std::string::npos) << session.Tool().Out();
}

TEST(LivePlaying, ChannelsOfTheKitAndItsPadsFilterNotes) {
  LiveSession session(44100, 256, "channels");
  START_SERVER_OR_SKIP(session);
  // The kit listens on channel 10 (9 on the wire), the closed hat on 2 only.
  session.Folder().Write("test.kit",
                         "tobrin-kit 1\nchannel 10\npad kick C1 punchy-kick\npad closed Gb1 noise-hat channel 2\n");
  const std::string kit = session.Folder().File("test.kit");
  ExpectHeardAsRendered(session, {kit}, kit,
                        {{0, "kick", 36, 80, 9},
                         {1, "kick", 36, 80, 0, false},
                         {2, "closed", 42, 80, 1},
                         {3, "closed", 42, 80, 9, false},
                         {4, "kick", 36, 80, 10, false}});
}

TEST(LivePlaying, ProgramChangeSwitchesKitsInFileNameOrder) {
  LiveSession session(44100, 256, "programs");
  START_SERVER_OR_SKIP(session);
  const ScratchFolder kits;
  kits.Write("1-first.kit", "tobrin-kit 1\npad hit C1 noise-hat\n");
  kits.Write("2-second.kit", "tobrin-kit 1\npad hit C1 tom\n");
  const std::vector<float> first = RenderNotes(session.Folder(), kits.File("1-first.kit"), {{0, "hit", 36, 64}});
  const std::vector<float> second = RenderNotes(session.Folder(), kits.File("2-second.kit"), {{0, "hit", 36, 64}});
  // A hit of the first kit, then of the second once the first has ended;
  // program 8 names no kit and changes nothing (not taken modulo the count).
  const std::string problem = WithoutMissedCycles(session, [&]() -> std::string {
    const auto started = session.Start({"--kits", kits.Path()});
    if (!started) return started.message();
    const uint64_t base = session.Ahead();
    const uint64_t switchAt = base + first.size() + 100, secondAt = switchAt + 300;
    const auto played = session.Play({NoteOn(base, 36, 64), ProgramChange(switchAt, 1), ProgramChange(switchAt + 1, 7),
                                      NoteOn(secondAt, 36, 64)},
                                     secondAt + second.size() + 100);
    if (!played) return played.message();
    if (const long at = FirstDifference(session.Rig().Left(base, first.size()), first); at >= 0)
      return "the first kit's hit differs at " + std::to_string(at);
    if (const long at = FirstDifference(session.Rig().Left(secondAt, second.size()), second); at >= 0)
      return "the second kit's hit differs at " + std::to_string(at);
    return {};
  });
  EXPECT_EQ(problem, "");
}

// Replaces the folder's file `name` at once, as editors that save through
// a temporary file do: the tool never reads half of it.
void Replace(const ScratchFolder& folder, const std::string& name, const std::string& text) {
  folder.Write(name + ".new", text);
  std::filesystem::rename(folder.File(name + ".new"), folder.File(name));
}

// How often the tool has said "loaded", once it has said it no more for a
// few of its watcher's polls: an edit of two files can be read in two polls,
// and a reload while a note sounds swaps the kit under it.
std::size_t SettledLoads(LiveSession& session) {
  const auto count = [&] {
    const std::string err = session.Tool().Err();
    std::size_t n = 0;
    for (auto at = err.find("loaded"); at != std::string::npos; at = err.find("loaded", at + 1)) ++n;
    return n;
  };
  std::size_t seen = count();
  for (int round = 0; round < 20; ++round) {
    std::this_thread::sleep_for(700ms);
    const std::size_t now = count();
    if (now == seen) break;
    seen = now;
  }
  return seen;
}

TEST(LivePlaying, AKitEditedOnDiskIsHeardAtTheNextNoteAndABrokenOneKeepsTheLast) {
  LiveSession session(44100, 256, "reload");
  START_SERVER_OR_SKIP(session);
  const std::string problem = WithoutMissedCycles(session, [&]() -> std::string {
    const ScratchFolder kits;
    kits.Write("edit.kit", "tobrin-kit 1\npad hit C1 noise-hat\n");
    const std::string kit = kits.File("edit.kit");
    const auto started = session.Start({kit});
    if (!started) return started.message();
    const std::vector<float> hat = RenderNotes(session.Folder(), kit, {{0, "hit", 36, 90}});
    const auto playedAsRendered = [&](const std::vector<float>& expected, const char* what) -> std::string {
      const uint64_t at = session.Ahead();
      const auto played = session.Play({NoteOn(at, 36, 90)}, at + expected.size());
      if (!played) return played.message();
      if (const long differs = FirstDifference(session.Rig().Left(at, expected.size()), expected); differs >= 0)
        return std::string(what) + " differs at " + std::to_string(differs);
      return {};
    };

    // A broken edit: its message with its place, the hat plays on.
    Replace(kits, "edit.kit", "tobrin-kit 1\npad hit C1 tom F1=99999\n");
    if (!session.Tool().WaitForErr("edit.kit:2:", 5s)) return "no message for the broken edit: " + session.Tool().Err();
    if (session.Tool().Err().find("last good version keeps playing") == std::string::npos)
      return "the broken edit's message does not say the last good version plays: " + session.Tool().Err();
    if (auto wrong = playedAsRendered(hat, "the hat after a broken edit"); !wrong.empty()) return wrong;

    // A preset file the kit names is watched too.
    Replace(kits, "mine.preset", "tobrin-preset 1\nF1=120\n");
    Replace(kits, "edit.kit", "tobrin-kit 1\npad hit C1 mine.preset\n");
    if (!session.Tool().WaitForErr("loaded", 5s, 1)) return "the edited kit was not loaded: " + session.Tool().Err();
    const std::size_t loads = SettledLoads(session);
    if (auto wrong = playedAsRendered(RenderNotes(session.Folder(), kit, {{0, "hit", 36, 90}}), "the edited kit");
        !wrong.empty())
      return wrong;

    Replace(kits, "mine.preset", "tobrin-preset 1\nF1=300\n");
    if (!session.Tool().WaitForErr("loaded", 5s, loads + 1)) return "the edited preset was not loaded: " + session.Tool().Err();
    SettledLoads(session);
    return playedAsRendered(RenderNotes(session.Folder(), kit, {{0, "hit", 36, 90}}), "the edited preset");
  });
  EXPECT_EQ(problem, "");
}

// At 48000 Hz the tool sounds as the kit instrument does at that rate, for
// the same notes at the same frames (counted alike modulo the converter's
// period of 160 frames), delayed by the converter's reported latency.
TEST(LivePlaying, At48000TheToolEqualsTheKitInstrument) {
  LiveSession session(48000, 256, "48k");
  START_SERVER_OR_SKIP(session);
  session.Folder().Write("test.kit", kKit);
  const std::string kit = session.Folder().File("test.kit");
  const std::vector<std::pair<int64_t, std::pair<uint8_t, uint8_t>>> notes = {
      {0, {36, 64}}, {7001, {38, 100}}, {7002, {46, 127}}, {13003, {42, 30}}, {20000, {36, 2}}};
  const int64_t length = 48000 * 2;
  const std::string problem = WithoutMissedCycles(session, [&]() -> std::string {
    const auto started = session.Start({kit});
    if (!started) return started.message();
    if (session.Tool().Out().find("latency 281 frames") == std::string::npos) return "said: " + session.Tool().Out();
    tobrin::lv2_test::KitRunner runner(48000.0);
    if (!runner.Valid()) return "no kit instrument";
    tobrin::lv2_test::Load(runner, kit);
    runner.Run(32, 32);  // the plugin's time line at 160, a whole period
    // The plugin's notes from its frame 160 + 320, the tool's from a frame
    // of the server that is a whole number of periods too.
    constexpr int64_t pluginBase = 320;
    std::vector<tobrin::lv2_test::MidiAt> events;
    for (const auto& [offset, note] : notes) events.push_back(tobrin::lv2_test::NoteOn(pluginBase + offset, note.second, note.first));
    const tobrin::lv2_test::KitAudio expected = runner.Run(pluginBase + length, 256, events);
    const uint64_t ahead = session.Ahead();
    const uint64_t base = ahead + (160 - ahead % 160) % 160;
    std::vector<MidiAtFrame> messages;
    for (const auto& [offset, note] : notes)
      messages.push_back(NoteOn(base + static_cast<uint64_t>(offset), note.first, note.second));
    const uint64_t from = base - static_cast<uint64_t>(pluginBase);
    const auto played = session.Play(messages, from + static_cast<uint64_t>(pluginBase + length));
    if (!played) return played.message();
    const auto count = static_cast<std::size_t>(pluginBase + length);
    const std::vector<float> left = session.Rig().Left(from, count), right = session.Rig().Right(from, count);
    if (const long at = FirstDifference(left, expected.left); at >= 0) return "left differs at " + std::to_string(at);
    if (const long at = FirstDifference(right, expected.right); at >= 0) return "right differs at " + std::to_string(at);
    // The converter's 25 frames of delay: its filter reaches ahead by less.
    const auto first = static_cast<int64_t>(FirstSound(left)) - pluginBase;
    if (first <= 0 || first > 25) return "the first sound " + std::to_string(first) + " frames after the note";
    return {};
  });
  EXPECT_EQ(problem, "");
}

// From a MIDI message to its first sample: within the server's graph the
// message's own cycle carries the sound, at 44100 Hz on the message's
// frame (the hit's own first sample there, as in the rendered hit), through
// the converter within its reported delay; the server plays that cycle one
// period later. The tool states the sum at its start.
TEST(LivePlaying, LatencyIsOnePeriodAndTheConvertersDelay) {
  struct Case {
    int rate, period;
    int converterDelay;
  };
  const ScratchFolder folder;
  const ToolRun render = RunTool({"render", "--preset", "punchy-kick", "-o", folder.File("hit.wav")});
  ASSERT_EQ(render.exitCode, 0) << render.err;
  const std::vector<float> hit = ReadSoundFile(folder.File("hit.wav")).samples;
  for (const Case& c : {Case{44100, 64, 0}, Case{44100, 256, 0}, Case{48000, 64, 25}, Case{48000, 256, 25}}) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, period " + std::to_string(c.period));
    LiveSession session(c.rate, c.period, "latency" + std::to_string(c.rate) + "-" + std::to_string(c.period));
    START_SERVER_OR_SKIP(session);
    ASSERT_TRUE(session.Start({"--preset", "punchy-kick"}));
    const std::string said = "latency " + std::to_string(c.period + c.converterDelay) + " frames";
    EXPECT_NE(session.Tool().Out().find(said), std::string::npos) << session.Tool().Out();
    // The server knows the delay too: the outputs' capture latency is midi_in's (0 here) and it.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(session.Rig().CaptureLatency(session.ToolName() + ":out_left"), static_cast<uint32_t>(c.converterDelay));
    const uint64_t at = session.Ahead() + 17;  // not on a cycle's start
    ASSERT_TRUE(session.Play({NoteOn(at, 50, 64)}, at + 2000));
    const std::vector<float> heard = session.Rig().Left(at - 500, 2500);
    const auto first = static_cast<long>(FirstSound(heard)) - 500;
    if (c.converterDelay == 0) {
      EXPECT_EQ(first, static_cast<long>(FirstSound(hit)));
    } else {
      EXPECT_GT(first, 0);
      EXPECT_LE(first, c.converterDelay);
    }
    std::printf("[ latency ] %d Hz, period %d: first sample %ld frames after the message, the converter's delay %d; "
                "with the period %.2f ms\n",
                c.rate, c.period, first, c.converterDelay, 1000.0 * (c.period + c.converterDelay) / c.rate);
  }
}

TEST(LivePlaying, TheServerKilledMidPlayEndsTheToolWithStatus1) {
  LiveSession session(44100, 256, "killed");
  START_SERVER_OR_SKIP(session);
  ASSERT_TRUE(session.Start({}));
  const uint64_t at = session.Ahead();
  ASSERT_TRUE(session.Play({NoteOn(at, 36, 100)}, at + 2000));  // mid-play: the kick still sounds
  session.Server().Crash();
  const auto killed = std::chrono::steady_clock::now();
  const std::optional<int> status = session.Tool().WaitForExit(2s);
  ASSERT_TRUE(status.has_value()) << "still running 2 s after the server went away";
  EXPECT_EQ(*status, 1);
  EXPECT_LT(std::chrono::steady_clock::now() - killed, 2s);
  EXPECT_NE(session.Tool().Err().find("the JACK server went away"), std::string::npos) << session.Tool().Err();
}

// The ALSA sequencer's notes reach the kit too (each at the start of the
// cycle after it arrived). Where the kernel offers no sequencer, the tool's
// refusal is checked instead.
TEST(LivePlaying, TheAlsaSequencerPortPlaysTheKit) {
  LiveSession session(44100, 256, "alsa");
  START_SERVER_OR_SKIP(session);
  session.Folder().Write("test.kit", kKit);
  const std::string kit = session.Folder().File("test.kit");
  if (!std::filesystem::exists("/dev/snd/seq")) {
    const ToolRun run = RunTool({"live", kit, "--alsa-midi", "--server", session.Server().Name(), "--name", "tool"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("cannot open the ALSA sequencer"), std::string::npos) << run.err;
    GTEST_SKIP() << "no ALSA sequencer here (/dev/snd/seq; kernel module snd-seq): only the refusal was checked";
  }
  ASSERT_TRUE(session.Start({kit, "--alsa-midi"}));
  const std::string out = session.Tool().Out();
  const std::size_t said = out.find("ALSA sequencer port ");
  ASSERT_NE(said, std::string::npos) << out;
  int client = -1, port = -1;
  ASSERT_EQ(std::sscanf(out.c_str() + said, "ALSA sequencer port %d:%d", &client, &port), 2) << out;

  snd_seq_t* seq = nullptr;
  ASSERT_EQ(snd_seq_open(&seq, "default", SND_SEQ_OPEN_OUTPUT, 0), 0);
  const int source = snd_seq_create_simple_port(seq, "out", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                                SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
  ASSERT_GE(source, 0);
  ASSERT_EQ(snd_seq_connect_to(seq, source, client, port), 0);
  const std::vector<float> expected = RenderNotes(session.Folder(), kit, {{0, "snare", 38, 100}});
  const uint64_t before = session.Rig().Now();
  snd_seq_event_t event;
  snd_seq_ev_clear(&event);
  snd_seq_ev_set_source(&event, static_cast<unsigned char>(source));
  snd_seq_ev_set_subs(&event);
  snd_seq_ev_set_direct(&event);
  snd_seq_ev_set_noteon(&event, 0, 38, 100);
  ASSERT_GE(snd_seq_event_output_direct(seq, &event), 0);
  ASSERT_TRUE(session.Rig().WaitForFrame(before + 44100, 10s));
  snd_seq_close(seq);
  const std::vector<float> heard = session.Rig().Left(before, 44100);
  const std::size_t start = FirstSound(heard) - FirstSound(expected);
  ASSERT_LT(FirstSound(heard), heard.size()) << "nothing was heard";
  ASSERT_LE(start + expected.size(), heard.size());
  EXPECT_EQ(FirstDifference(std::vector<float>(heard.begin() + static_cast<long>(start),
                                               heard.begin() + static_cast<long>(start + expected.size())),
                            expected),
            -1);
}

// With --reconnect the tool waits for a server that went away and plays on
// when one of the same name is back.
TEST(LivePlaying, WithReconnectTheToolWaitsForTheServerAndPlaysOn) {
  const std::string name = "tobrin-live-again-" + std::to_string(::getpid());
  auto server = std::make_unique<DummyJackServer>(name, 44100);
  if (!server->Started()) GTEST_SKIP() << "no JACK server: cannot run jackd (Debian package jackd2)";
  if (!LiveRig(name).Ready()) GTEST_SKIP() << "no JACK server: jackd -d dummy did not start within 10 s";
  const ScratchFolder folder;
  BackgroundTool tool({"live", "--server", name, "--name", "tool", "--reconnect", "--preset", "tom"}, folder.Path());
  ASSERT_TRUE(tool.WaitForOut("playing", 10s)) << tool.Err();
  server->Crash();
  ASSERT_TRUE(tool.WaitForErr("waiting for it", 2s)) << tool.Err();
  server.reset();  // gives the killed server's registry entry back first
  server = std::make_unique<DummyJackServer>(name, 48000);
  ASSERT_TRUE(tool.WaitForOut("JACK client 'tool' at 48000 Hz", 10s, 1)) << tool.Out() << tool.Err();
  {
    LiveRig rig(name);
    ASSERT_TRUE(rig.Ready());
    ASSERT_TRUE(rig.ConnectTo("tool"));
    std::this_thread::sleep_for(100ms);
    const uint64_t at = rig.Now() + 8192;
    rig.Send(NoteOn(at, 60, 100));
    ASSERT_TRUE(rig.WaitForFrame(at + 4000, 10s));
    EXPECT_LT(FirstSound(rig.Left(at, 4000)), 4000u) << "nothing was heard after reconnecting";
  }
  tool.Signal(SIGTERM);
  EXPECT_EQ(tool.WaitForExit(5s), 0) << tool.Err();
}

}  // namespace
}  // namespace tobrin_test
