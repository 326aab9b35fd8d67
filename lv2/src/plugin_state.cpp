#include "lv2/plugin_state.h"

#include <cstring>

#include "lv2/control_value.h"
#include "lv2/plugin_instance.h"

namespace tobrin::lv2 {

namespace {

// Stores every control value the instance holds, and the output level (an
// atom:Float in dB). May run while another thread runs the instance; reads
// only the atomic copies.
LV2_State_Status SaveState(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t,
                           const LV2_Feature* const*) {
  auto& instance = *static_cast<PluginInstance*>(handle);
  for (std::size_t control = 0; control < kControlCount; ++control) {
    const int32_t value = instance.savedValues[control].load(std::memory_order_relaxed);
    const LV2_State_Status status = store(state, instance.uris.stateKeys[control], &value, sizeof value,
                                          instance.uris.atomInt, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
    if (status != LV2_STATE_SUCCESS) return status;
  }
  const float level = instance.savedLevel.load(std::memory_order_relaxed);
  return store(state, instance.uris.levelKey, &level, sizeof level, instance.uris.atomFloat,
               LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

// Takes every control value from the state, clamped to its range; a key
// that is missing or not an atom:Int gives the parameter's default; the
// level likewise, an atom:Float clamped to its range, else 0 dB. The
// values reach the machine at the start of the next run. Never runs
// concurrently with run().
LV2_State_Status RestoreState(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                              uint32_t, const LV2_Feature* const*) {
  auto& instance = *static_cast<PluginInstance*>(handle);
  for (std::size_t control = 0; control < kControlCount; ++control) {
    const std::size_t parameter = ControlParameterIndex(control);
    std::size_t size = 0;
    uint32_t type = 0;
    uint32_t flags = 0;
    const void* data = retrieve(state, instance.uris.stateKeys[control], &size, &type, &flags);
    int32_t value = kParameters[parameter].defaultValue;
    if (data != nullptr && type == instance.uris.atomInt && size == sizeof(int32_t)) {
      int32_t stored = 0;
      std::memcpy(&stored, data, sizeof stored);
      value = ClampToParameter(parameter, stored);
    }
    instance.restored[control] = value;
    instance.savedValues[control].store(value, std::memory_order_relaxed);
  }
  std::size_t size = 0;
  uint32_t type = 0;
  uint32_t flags = 0;
  const void* data = retrieve(state, instance.uris.levelKey, &size, &type, &flags);
  float level = kLevelDefaultDb;
  if (data != nullptr && type == instance.uris.atomFloat && size == sizeof(float)) {
    std::memcpy(&level, data, sizeof level);
    level = ClampLevel(level);
  }
  instance.levelRestored = level;
  instance.savedLevel.store(level, std::memory_order_relaxed);
  instance.restorePending = true;
  return LV2_STATE_SUCCESS;
}

constexpr LV2_State_Interface kStateInterface = {SaveState, RestoreState};

}  // namespace

const LV2_State_Interface* StateInterface() { return &kStateInterface; }

}  // namespace tobrin::lv2
