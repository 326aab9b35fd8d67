// Renders every pad of a kit at a set of velocity layers, one note per pad
// and layer, on a pool of threads, handing each note on as it is rendered.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "cli/document_names.h"
#include "cli/note_render.h"
#include "machine_host/machine_host.h"

namespace tobrin::cli {

inline constexpr int kMaxLayers = 16;  // as many as a Hydrogen instrument holds

// The MIDI velocities lowVelocity..highVelocity that one sample answers,
// rendered at Trigger = 2 × highVelocity, as the kit instrument plays them.
struct VelocityLayer {
  int lowVelocity = 1;
  int highVelocity = 127;
  int Trigger() const { return 2 * highVelocity; }
};

// `count` (1..kMaxLayers) layers that split velocities 1..127 into ranges
// as even as whole numbers allow, the loudest layer ending at 127.
std::vector<VelocityLayer> VelocityLayers(int count);

// One note being rendered: its blocks come one by one from Next.
class NoteRender {
 public:
  virtual ~NoteRender() = default;
  // Renders the next block (up to kRenderBlock samples, 16-bit scale) into
  // `block`; 0 once the note has ended, reached the length limit, or the
  // render was stopped.
  virtual int32_t Next(float* block) = 0;
  // Whether the length limit stopped the note while it still sounded.
  virtual bool Cut() const = 0;
  // Starts the same note again from its first sample, on a fresh instance.
  virtual void Restart() = 0;
};

// Renders one note per pad and layer, job = pad * layers.size() + layer,
// on `threads` threads: `consume(job, note)` runs on a rendering thread and
// takes the note's blocks. Instances are created and set up under a lock
// (Setup may not run on two threads at once); each note is rendered by one
// thread alone, so the samples do not depend on the number of threads. Once
// `stop` is set, notes end early and no further job starts. `progress` is
// called on the calling thread whenever notes have finished, with their
// count. The first exception a consumer throws stops the other jobs and is
// rethrown once every thread has ended. `idle`, when given, runs on each
// rendering thread once no job is left for it (it must not throw).
void RenderPadLayers(tobrin::machine_host::Module& module, const std::vector<ParameterValues>& padValues,
                     const std::vector<VelocityLayer>& layers, int threads, int64_t maxSamples,
                     const std::atomic<bool>& stop, const std::function<void(std::size_t job, NoteRender& note)>& consume,
                     const std::function<void(int64_t done)>& progress, const std::function<void()>& idle = {});

}  // namespace tobrin::cli
