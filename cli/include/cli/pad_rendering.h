// Renders every pad of a kit at a set of velocity layers, one note per pad
// and layer, on a pool of threads.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "cli/document_names.h"
#include "cli/note_render.h"
#include "machine_host/machine_host.h"

namespace tobrin_cli {

inline constexpr int kMaxLayers = 16;  // as many as a Hydrogen instrument holds

// One pad's note at one layer, whole.
struct RenderedSound {
  std::vector<float> samples;  // mono, 16-bit scale, 44100 Hz
  bool cut = false;            // stopped by the length limit while still sounding
};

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

// One rendered note per pad and layer: result[pad * layers.size() + layer].
// Instances are created and set up on the calling thread (Setup may not run
// on two threads at once); the notes are rendered on `threads` threads, each
// note by one thread alone, so the samples do not depend on the number of
// threads. `progress` is called on the calling thread with the notes done.
std::vector<RenderedSound> RenderPadLayers(machine_host::Module& module, const std::vector<ParameterValues>& padValues,
                                           const std::vector<VelocityLayer>& layers, int threads, int64_t maxSamples,
                                           const std::function<void(int64_t done)>& progress);

}  // namespace tobrin_cli
