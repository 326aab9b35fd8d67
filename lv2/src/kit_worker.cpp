#include "lv2/kit_worker.h"

#include <lv2/log/logger.h>

#include <cstring>
#include <string>

#include "instrument/kit_loading.h"
#include "lv2/kit_run.h"

namespace tobrin::lv2 {
namespace {

// On the worker thread: reads and parses the kit file, keeps its text for
// the state and hands the kit to the audio thread; a kit that fails to load
// is reported through the log and leaves the current kit playing.
LV2_Worker_Status Work(LV2_Handle handle, LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle respondHandle,
                       uint32_t size, const void* data) {
  auto& instance = *static_cast<KitInstance*>(handle);
  std::string path(static_cast<const char*>(data), size);
  while (!path.empty() && path.back() == '\0') path.pop_back();
  tobrin::document::Parsed<std::string> read = instrument::ReadKitText(path);
  if (!read.Ok()) {
    lv2_log_error(&instance.logger, "Tobrin Kit: %s\n", read.Error().message.c_str());
    return LV2_WORKER_SUCCESS;
  }
  std::string text = std::move(read.Value());
  const tobrin::document::Parsed<instrument::KitData> load = instrument::BuildKit(text, path, instance.presetFolder);
  if (!load.Ok()) {
    lv2_log_error(&instance.logger, "Tobrin Kit: %s\n", load.Error().Text().c_str());
    return LV2_WORKER_SUCCESS;
  }
  {
    const std::lock_guard<std::mutex> lock(instance.stateMutex);
    instance.kitText = std::move(text);
    instance.kitPath = path;
  }
  return respond(respondHandle, sizeof(instrument::KitData), &load.Value());
}

// On the audio thread, before or in run(): the loaded kit starts playing.
LV2_Worker_Status WorkResponse(LV2_Handle handle, uint32_t size, const void* data) {
  auto& instance = *static_cast<KitInstance*>(handle);
  if (size != sizeof(instrument::KitData)) return LV2_WORKER_ERR_UNKNOWN;
  instrument::KitData kit;
  std::memcpy(&kit, data, sizeof kit);
  InstallKit(instance, kit);
  return LV2_WORKER_SUCCESS;
}

constexpr LV2_Worker_Interface kWorkerInterface = {Work, WorkResponse, nullptr};

}  // namespace

const LV2_Worker_Interface* KitWorkerInterface() { return &kWorkerInterface; }

}  // namespace tobrin::lv2
