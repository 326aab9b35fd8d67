// The host features the instruments look for, found with lv2_util's
// lv2_features_query; a missing required one is said through the host's
// log (or on standard error where the host offers no log).
#pragma once

#include <lv2/core/lv2.h>
#include <lv2/log/logger.h>

namespace tobrin::lv2 {

// Whether `features` holds `uri`, for features that carry no data.
bool HasFeature(const LV2_Feature* const* features, const char* uri);

// Logs "<plugin>: missing feature <uri>" through `logger` (its log may be
// null: lv2's logger then writes to standard error). For instantiation.
void LogMissingFeature(LV2_Log_Logger& logger, const char* plugin, const char* uri);

}  // namespace tobrin::lv2
