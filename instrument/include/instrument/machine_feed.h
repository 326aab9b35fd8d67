// The machine as the plugin plays it: changes applied, samples at the hosts'
// full scale, and, once the machine has stopped playing, zeros written
// without calling it until the next change could start it again.
#pragma once

#include <cstdint>

#include "module/percussion_machine.h"
#include "instrument/scheduled_change.h"

namespace tobrin::instrument {

class MachineFeed {
 public:
  using Change = ScheduledChange;
  static constexpr unsigned kChannels = 1;

  // `skipWhileStopped` false calls the machine for every sample, as a
  // reference for the shortcut (its output is the same bit for bit).
  MachineFeed(PercussionMachine& machine, bool skipWhileStopped)
      : machine_(machine), skipWhileStopped_(skipWhileStopped) {}

  // After the machine's Setup: not known to be stopped.
  void Restart() { stopped_ = false; }

  // Applies `change` to the machine now (see ApplyChange). Real-time safe.
  void Apply(const ScheduledChange& change);

  // Writes the next `count` machine samples times kOutputScale into `out`,
  // zeros while the machine is not playing. Real-time safe.
  void Render(float* out, uint32_t count);

  // Whether the machine's last render found it not playing and no change
  // has reached it since: every further sample is 0 until the next Apply.
  bool Stopped() const { return stopped_; }
  bool SkipsWhileStopped() const { return skipWhileStopped_; }

 private:
  PercussionMachine& machine_;
  bool skipWhileStopped_;
  bool stopped_ = false;
};

}  // namespace tobrin::instrument
