/*
 * Builds a kit from its text into a worker response, and passes a failure on to the log and the
 * worker's respond function.
 */
#include "lv2/kit_load.h"

#include <lv2/log/logger.h>

#include "instrument/kit_loading.h"

namespace tobrin::lv2 {

std::optional<std::string> LoadKit(const KitInstance& instance, const std::string& text, const std::string& path,
                                   KitLoadResponse& response) {
  const tobrin::document::Parsed<instrument::KitData> load = instrument::BuildKit(text, path, instance.presetFolder);
  if (!load.Ok()) return load.Error().Text();
  // The same text parsed again for what the kit data does not hold: names.
  const tobrin::document::Parsed<tobrin::document::Kit> kit = tobrin::document::ParseKit(text, path);
  if (!kit.Ok()) return kit.Error().Text();
  // Filled only after both parses have succeeded, so an error leaves the response as it was.
  response.kind = kLoaded;
  response.kit = load.Value();
  // Text loaded under the name kEditedKitName gets an empty path in the report.
  MakeKitReport(kit.Value(), path == kEditedKitName ? std::string() : path, response.report);
  return std::nullopt;
}

LV2_Worker_Status RespondFailure(KitInstance& instance, const std::string& message, LV2_Worker_Respond_Function respond,
                                 LV2_Worker_Respond_Handle handle) {
  lv2_log_error(&instance.logger, "%s: %s\n", instance.variant->name, message.c_str());
  // Zeroed first, because the whole struct is sent however short the message is.
  KitFailureResponse failure{};
  failure.kind = kFailed;
  CopyBounded(failure.message, kReportMessageBytes, message);
  return respond(handle, sizeof failure, &failure);
}

}  // namespace tobrin::lv2
