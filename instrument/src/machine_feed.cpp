/*
 * Passes changes and renders to a machine, remembering a failed render so that, with
 * skipWhileStopped_ set, later runs are plain silence until the next change.
 */
#include "instrument/machine_feed.h"

#include <algorithm>

#include "instrument/machine_driver.h"

namespace tobrin::instrument {

void MachineFeed::Apply(const ScheduledChange& change) {
  ApplyChange(machine_, change);
  stopped_ = false;
}

void MachineFeed::Render(float* out, uint32_t count) {
  if (count == 0) return;
  if (stopped_ && skipWhileStopped_) {
    std::fill(out, out + count, 0.0f);
    return;
  }
  if (!RenderOrSilence(machine_, out, count)) stopped_ = true;
}

}  // namespace tobrin::instrument
