/*
 * Looks up a feature by URI in the host's null-terminated list, where a null list counts as empty,
 * and logs a missing one.
 */
#include "lv2/host_features.h"

#include <cstring>

namespace tobrin::lv2 {

bool HasFeature(const LV2_Feature* const* features, const char* uri) {
  for (std::size_t i = 0; features != nullptr && features[i] != nullptr; ++i)
    if (std::strcmp(features[i]->URI, uri) == 0) return true;
  return false;
}

void LogMissingFeature(LV2_Log_Logger& logger, const char* plugin, const char* uri) {
  lv2_log_error(&logger, "%s: missing feature %s\n", plugin, uri);
}

}  // namespace tobrin::lv2
