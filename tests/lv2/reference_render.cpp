/*
 * Drives a PercussionMachine directly and returns its output as floats at host scale.
 * ReferenceRender applies the starting controls, then walks notes and changes by frame, rendering
 * up to each one before acting on it, and last renders the remainder. Values reach the machine
 * through its parameter block, so a write takes effect only with the Apply that follows it.
 */
#include "tests/lv2/reference_render.h"

#include <algorithm>

#include "module/percussion_machine.h"

namespace tobrin::lv2_test {

std::array<int32_t, lv2::kControlCount> DefaultControls() {
  std::array<int32_t, lv2::kControlCount> values{};
  for (std::size_t control = 0; control < lv2::kControlCount; ++control) {
    values[control] = kParameters[lv2::ControlParameterIndex(control)].defaultValue;
  }
  return values;
}

namespace {

// Clearing the block afterwards keeps an old trigger from being handed over again with the next
// change.
void Apply(PercussionMachine& machine) {
  machine.ApplyParameters();
  ClearParameterBlock(machine.parameterBlock);
}

// Events in the same frame leave nothing to render between them. When Render returns false, the
// stretch becomes silence.
void RenderInto(PercussionMachine& machine, float* out, int64_t count) {
  if (count <= 0) return;
  if (!machine.Render(out, static_cast<int32_t>(count), 0)) {
    std::fill(out, out + count, 0.0f);
    return;
  }
  for (int64_t i = 0; i < count; ++i) out[i] /= kFullScale;
}

}  // namespace

std::vector<float> ReferenceRender(int64_t frameCount, const std::array<int32_t, lv2::kControlCount>& controls,
                                   const std::vector<MidiAt>& events, const std::vector<ControlAt>& changes) {
  PercussionMachine* machine = PercussionMachine::Create();
  machine->Setup(nullptr);
  ClearParameterBlock(machine->parameterBlock);
  for (std::size_t control = 0; control < lv2::kControlCount; ++control) {
    WriteParameter(machine->parameterBlock, lv2::ControlParameterIndex(control), static_cast<uint32_t>(controls[control]));
  }
  Apply(*machine);

  std::vector<float> output(static_cast<std::size_t>(frameCount), 0.0f);
  int64_t position = 0;
  std::size_t nextEvent = 0, nextChange = 0;
  while (nextEvent < events.size() || nextChange < changes.size()) {
    // Both lists must be sorted by frame. On a tie the change wins, so a note at that frame
    // already sounds with it.
    const bool changeFirst = nextChange < changes.size() &&
                             (nextEvent == events.size() || changes[nextChange].frame <= events[nextEvent].frame);
    const int64_t frame = changeFirst ? changes[nextChange].frame : events[nextEvent].frame;
    RenderInto(*machine, output.data() + position, frame - position);
    position = frame;
    if (changeFirst) {
      const ControlAt& change = changes[nextChange++];
      WriteParameter(machine->parameterBlock, lv2::ControlParameterIndex(change.control),
                     static_cast<uint32_t>(change.value));
      Apply(*machine);
      continue;
    }
    const MidiAt& event = events[nextEvent++];
    const uint8_t kind = event.bytes[0] & 0xF0;
    if (kind == 0x90 && event.bytes[2] != 0) {
      // Velocity is doubled: 64 gives 128 and 127 gives 254. A note-on with velocity 0 is MIDI's
      // note-off and is ignored.
      WriteParameter(machine->parameterBlock, kTriggerIndex, std::clamp(2u * event.bytes[2], 1u, 254u));
      Apply(*machine);
    } else if (kind == 0xB0 && (event.bytes[1] == 120 || event.bytes[1] == 123)) {
      machine->Halt();
    }
  }
  RenderInto(*machine, output.data() + position, frameCount - position);
  machine->Destroy(1);
  return output;
}

}  // namespace tobrin::lv2_test
