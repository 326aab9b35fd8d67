// Loading a kit's text for the kit instrument, off the audio thread (the
// worker, a state restore, instantiation): the kit and its notify report.
#pragma once

#include <lv2/worker/worker.h>

#include <optional>
#include <string>

#include "lv2/kit_instance.h"
#include "lv2/kit_report.h"

namespace tobrin::lv2 {

// The name errors give a kit's text that has no file (edited before any
// file was loaded).
inline constexpr const char* kEditedKitName = "edited kit";

// Builds the kit whose text is `text`, read from `path` (for messages and
// preset paths), with its report, into `response`; the error's text
// ("path:line:column: reason") when it does not load.
std::optional<std::string> LoadKit(const KitInstance& instance, const std::string& text, const std::string& path,
                                   KitLoadResponse& response);

// Logs `message` and hands it to the audio thread as a failure report.
LV2_Worker_Status RespondFailure(KitInstance& instance, const std::string& message, LV2_Worker_Respond_Function respond,
                                 LV2_Worker_Respond_Handle handle);

}  // namespace tobrin::lv2
