#include "lv2/kit_state.h"

#include <lv2/core/lv2_util.h>
#include <lv2/log/logger.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "instrument/kit_loading.h"
#include "lv2/kit_instance.h"
#include "lv2/kit_load.h"
#include "lv2/kit_notify.h"
#include "lv2/kit_run.h"

namespace tobrin::lv2 {
namespace {

// Saves the kit's text (a session opened elsewhere plays the same kit) and
// its path. May run while another thread runs the instance.
LV2_State_Status SaveState(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t,
                           const LV2_Feature* const* features) {
  auto& instance = *static_cast<KitInstance*>(handle);
  std::string text, path;
  {
    const std::lock_guard<std::mutex> lock(instance.stateMutex);
    text = instance.kitText;
    path = instance.kitPath;
  }
  if (text.empty()) return LV2_STATE_SUCCESS;
  LV2_State_Status status = store(state, instance.uris.kitTextKey, text.c_str(), text.size() + 1, instance.uris.atomString,
                                  LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
  if (status != LV2_STATE_SUCCESS) return status;
  const auto* mapPath = static_cast<const LV2_State_Map_Path*>(lv2_features_data(features, LV2_STATE__mapPath));
  const auto* freePath = static_cast<const LV2_State_Free_Path*>(lv2_features_data(features, LV2_STATE__freePath));
  char* abstract = mapPath != nullptr ? mapPath->abstract_path(mapPath->handle, path.c_str()) : nullptr;
  const char* stored = abstract != nullptr ? abstract : path.c_str();
  status = store(state, instance.uris.kitPathKey, stored, std::strlen(stored) + 1, instance.uris.atomPath,
                 LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
  if (abstract != nullptr) {
    if (freePath != nullptr) {
      freePath->free_path(freePath->handle, abstract);
    } else {
      std::free(abstract);
    }
  }
  return status;
}

// The length of the text in a state's string or path value of `size`
// bytes: all of them, but for a terminating NUL when there is one.
std::size_t StateTextLength(const void* data, std::size_t size) {
  return size > 0 && static_cast<const char*>(data)[size - 1] == '\0' ? size - 1 : size;
}

std::string StateText(const void* data, std::size_t size) {
  return std::string(static_cast<const char*>(data), StateTextLength(data, size));
}

// Plays the saved kit text (its presets found from the saved path's folder
// and the bundle). The text and path are kept for the next save whether or
// not the kit loads (on another machine a preset it names may be missing),
// until a kit that loads replaces them; one that does not load is logged
// and leaves the current kit playing. A state without a kit, or with a text
// larger than a kit file can be, changes nothing. Never runs concurrently
// with run().
LV2_State_Status RestoreState(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state, uint32_t,
                              const LV2_Feature* const* features) {
  auto& instance = *static_cast<KitInstance*>(handle);
  std::size_t size = 0;
  uint32_t type = 0, flags = 0;
  const void* textData = retrieve(state, instance.uris.kitTextKey, &size, &type, &flags);
  if (textData == nullptr || type != instance.uris.atomString || size == 0) return LV2_STATE_SUCCESS;
  if (StateTextLength(textData, size) > instrument::kMaxKitFileBytes) {
    lv2_log_error(&instance.logger, "%s: the saved kit is not restored: larger than %zu bytes\n",
                  instance.variant->name, instrument::kMaxKitFileBytes);
    return LV2_STATE_SUCCESS;
  }
  std::string text = StateText(textData, size);
  std::string path;
  const void* pathData = retrieve(state, instance.uris.kitPathKey, &size, &type, &flags);
  if (pathData != nullptr && type == instance.uris.atomPath && size > 0) {
    path = StateText(pathData, size);
    const auto* mapPath = static_cast<const LV2_State_Map_Path*>(lv2_features_data(features, LV2_STATE__mapPath));
    if (mapPath != nullptr) {
      if (char* absolute = mapPath->absolute_path(mapPath->handle, path.c_str())) {
        path = absolute;
        std::free(absolute);
      }
    }
  }
  auto response = std::make_unique<KitLoadResponse>();
  const std::optional<std::string> failure = LoadKit(instance, text, path.empty() ? std::string("saved kit") : path, *response);
  {
    const std::lock_guard<std::mutex> lock(instance.stateMutex);
    instance.kitText = std::move(text);
    instance.kitPath = path;
  }
  if (failure) {
    lv2_log_error(&instance.logger, "%s: the saved kit does not play (it stays in the session): %s\n",
                  instance.variant->name, failure->c_str());
    CopyBounded(instance.failure.data(), kReportMessageBytes, *failure);
    instance.failurePending = true;
    return LV2_STATE_SUCCESS;
  }
  QueueKitReport(instance, response->report, response->kit);
  InstallKit(instance, response->kit);
  return LV2_STATE_SUCCESS;
}

constexpr LV2_State_Interface kStateInterface = {SaveState, RestoreState};

}  // namespace

const LV2_State_Interface* KitStateInterface() { return &kStateInterface; }

}  // namespace tobrin::lv2
