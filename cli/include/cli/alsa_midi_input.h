// MIDI from the ALSA sequencer for `tobrin live`: a sequencer port that
// `aconnect` and hardware controllers reach, read on a thread of its own
// into the engine's queue; the audio thread plays each message at the start
// of its next cycle.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "cli/midi_queue.h"

struct _snd_seq;

namespace tobrin::cli {

class AlsaMidiInput {
 public:
  // Opens a sequencer client named `name` with one writable port and starts
  // reading it into `queue`, or null with `error` set (no /dev/snd/seq).
  static std::unique_ptr<AlsaMidiInput> Open(const std::string& name, MidiQueue& queue, std::string& error);
  ~AlsaMidiInput();
  AlsaMidiInput(const AlsaMidiInput&) = delete;
  AlsaMidiInput& operator=(const AlsaMidiInput&) = delete;

  // "CLIENT:PORT", as aconnect names it.
  std::string Address() const;
  // Messages dropped because the queue was full.
  unsigned long Dropped() const { return dropped_.load(); }

 private:
  explicit AlsaMidiInput(MidiQueue& queue) : queue_(queue) {}
  void Read();

  MidiQueue& queue_;
  _snd_seq* seq_ = nullptr;
  int client_ = -1, port_ = -1;
  int wake_[2] = {-1, -1};  // written to on close, so that the thread stops waiting
  std::atomic<bool> stop_{false};
  std::atomic<unsigned long> dropped_{0};
  std::thread thread_;
};

}  // namespace tobrin::cli
