#include "lv2/plugin_run.h"

#include <lv2/atom/util.h>

#include <algorithm>

#include "lv2/control_value.h"
#include "instrument/midi_message.h"

namespace tobrin::lv2 {

namespace {

// Whether every connected control port holds the value it held at the
// last run: the common case, checked first and cheaply.
bool PortsUnchanged(const PluginInstance& instance) {
  bool same = true;
  for (std::size_t control = 0; control < kControlCount; ++control) {
    const float* port = instance.controls[control];
    same &= port == nullptr || *port == instance.portRaw[control];
  }
  return same;
}

// Fills `change` with the control values the machine must take now and
// records them as applied. A control whose port moved since the last run
// takes the port's value; the others keep the restored value when a state
// restore is pending, else the applied one. Only values that differ from
// the applied ones are written, unless every value is due (after activate).
// Returns whether anything was written.
bool CollectControlChanges(PluginInstance& instance, instrument::ScheduledChange& change) {
  if (!instance.restorePending && !instance.applyAllPending && PortsUnchanged(instance)) return false;
  change.halt = false;
  ClearParameterBlock(change.block);
  bool any = false;
  for (std::size_t control = 0; control < kControlCount; ++control) {
    const std::size_t parameter = ControlParameterIndex(control);
    const float* port = instance.controls[control];
    int32_t portValue = instance.portSeen[control];
    // A port value seen before converts as it did (NaN never compares equal).
    if (port != nullptr && !(*port == instance.portRaw[control])) {
      portValue = ControlToParameter(parameter, *port);
      instance.portRaw[control] = *port;
    }
    const bool moved = portValue != instance.portSeen[control];
    instance.portSeen[control] = portValue;
    int32_t target = instance.restorePending ? instance.restored[control] : instance.applied[control];
    if (moved) target = portValue;
    if (!instance.applyAllPending && target == instance.applied[control]) continue;
    WriteParameter(change.block, parameter, static_cast<uint32_t>(target));
    instance.applied[control] = target;
    instance.savedValues[control].store(target, std::memory_order_relaxed);
    any = true;
  }
  instance.restorePending = false;
  instance.applyAllPending = false;
  return any;
}

// Aims the output level at the port's value, or the restored one, as the
// controls are (see CollectControlChanges, which runs after it); jumps to it
// after activation.
void CollectLevel(PluginInstance& instance) {
  const float port = instance.levelPort != nullptr ? ClampLevel(*instance.levelPort) : instance.levelPortSeen;
  const bool moved = port != instance.levelPortSeen;
  instance.levelPortSeen = port;
  float target = instance.restorePending ? instance.levelRestored : instance.levelApplied;
  if (moved) target = port;
  instance.levelApplied = target;
  instance.savedLevel.store(target, std::memory_order_relaxed);
  instance.level.SetLevel(target, instance.applyAllPending);
}

// Hands `change` to the machine at frame `frame` of the current run.
void Submit(PluginInstance& instance, uint32_t frame, const instrument::ScheduledChange& change) {
  if (instance.converter) {
    instance.converter->Schedule(instance.hostFrame + frame, change);
  } else {
    instance.feed->Apply(change);
  }
}

// Renders frames [begin, end) of the current run into the audio output, at
// the output level.
void RenderFrames(PluginInstance& instance, uint32_t begin, uint32_t end) {
  float* out = instance.audioOutput + begin;
  if (instance.converter) {
    instance.converter->Render(out, end - begin);
  } else {
    instance.feed->Render(out, end - begin);
  }
  instance.level.Apply(out, end - begin);
}

}  // namespace

void ActivateInstance(PluginInstance& instance) {
  instance.machine->Setup(nullptr);
  ClearParameterBlock(instance.machine->parameterBlock);
  instance.feed->Restart();
  if (instance.converter) instance.converter->Reset();
  instance.hostFrame = 0;
  instance.applyAllPending = true;
}

void RunInstance(PluginInstance& instance, uint32_t frameCount) {
  instrument::ScheduledChange change;
  CollectLevel(instance);
  if (CollectControlChanges(instance, change)) Submit(instance, 0, change);

  uint32_t position = 0;
  if (instance.midiInput != nullptr) {
    LV2_ATOM_SEQUENCE_FOREACH(instance.midiInput, event) {
      if (event->body.type != instance.uris.midiEvent) continue;
      const auto* message = static_cast<const uint8_t*>(LV2_ATOM_BODY_CONST(&event->body));
      if (!instrument::ChangeForMidi(message, event->body.size, change)) continue;
      // Events arrive in time order; a stray one outside the run is clamped into it.
      const int64_t eventFrame = std::clamp<int64_t>(event->time.frames, position, frameCount);
      const auto frame = static_cast<uint32_t>(eventFrame);
      RenderFrames(instance, position, frame);
      position = frame;
      Submit(instance, frame, change);
    }
  }
  RenderFrames(instance, position, frameCount);
  instance.hostFrame += frameCount;
  if (instance.latency != nullptr) {
    *instance.latency = instance.converter ? static_cast<float>(instance.converter->LatencyFrames()) : 0.0f;
  }
}

}  // namespace tobrin::lv2
