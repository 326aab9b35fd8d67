#include "lv2/kit_worker.h"

#include <lv2/atom/atom.h>
#include <lv2/log/logger.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "instrument/kit_loading.h"
#include "lv2/kit_load.h"
#include "lv2/kit_notify.h"
#include "lv2/kit_run.h"

namespace tobrin::lv2 {
namespace {

// The text of a path or string atom's body of `size` bytes, without its NULs.
std::string BodyText(const void* body, std::size_t size) {
  std::string text(static_cast<const char*>(body), size);
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

// On the worker thread: `data` is a path atom (a kit file to read) or a
// string atom (a kit's text, from a UI, read as if from the current kit's
// path). The kit is parsed, its text kept for the state and handed to the
// audio thread with its report; a kit that fails to load is logged and
// reported, and leaves the current kit playing.
LV2_Worker_Status Work(LV2_Handle handle, LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle respondHandle,
                       uint32_t size, const void* data) {
  auto& instance = *static_cast<KitInstance*>(handle);
  if (size < sizeof(LV2_Atom)) return LV2_WORKER_ERR_UNKNOWN;
  LV2_Atom atom;
  std::memcpy(&atom, data, sizeof atom);
  if (atom.size > size - sizeof(LV2_Atom)) return LV2_WORKER_ERR_UNKNOWN;
  const void* body = static_cast<const uint8_t*>(data) + sizeof(LV2_Atom);
  std::string path, text;
  if (atom.type == instance.uris.atomPath) {
    path = BodyText(body, atom.size);
    tobrin::document::Parsed<std::string> read = instrument::ReadKitText(path);
    if (!read.Ok()) return RespondFailure(instance, read.Error().message, respond, respondHandle);
    text = std::move(read.Value());
  } else if (atom.type == instance.uris.atomString) {
    text = BodyText(body, atom.size);
    const std::lock_guard<std::mutex> lock(instance.stateMutex);
    path = instance.kitPath.empty() ? std::string(kEditedKitName) : instance.kitPath;
  } else {
    return LV2_WORKER_ERR_UNKNOWN;
  }
  auto response = std::make_unique<KitLoadResponse>();
  if (const std::optional<std::string> failure = LoadKit(instance, text, path, *response))
    return RespondFailure(instance, *failure, respond, respondHandle);
  {
    const std::lock_guard<std::mutex> lock(instance.stateMutex);
    instance.kitText = std::move(text);
    instance.kitPath = path == kEditedKitName ? std::string() : path;
  }
  return respond(respondHandle, sizeof(KitLoadResponse), response.get());
}

// On the audio thread, before or in run(): the loaded kit starts playing
// and is reported, or the reason it did not load is.
LV2_Worker_Status WorkResponse(LV2_Handle handle, uint32_t size, const void* data) {
  auto& instance = *static_cast<KitInstance*>(handle);
  uint32_t kind = 0;
  if (size < sizeof kind) return LV2_WORKER_ERR_UNKNOWN;
  std::memcpy(&kind, data, sizeof kind);
  if (kind == kLoaded && size == sizeof(KitLoadResponse)) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    instrument::KitData kit;
    std::memcpy(&kit, bytes + offsetof(KitLoadResponse, kit), sizeof kit);
    KitReport report;
    std::memcpy(&report, bytes + offsetof(KitLoadResponse, report), sizeof report);
    QueueKitReport(instance, report, kit);
    InstallKit(instance, kit);
    return LV2_WORKER_SUCCESS;
  }
  if (kind == kFailed && size == sizeof(KitFailureResponse)) {
    std::memcpy(instance.failure.data(), static_cast<const uint8_t*>(data) + offsetof(KitFailureResponse, message),
                instance.failure.size());
    instance.failure.back() = '\0';
    instance.failurePending = true;
    return LV2_WORKER_SUCCESS;
  }
  return LV2_WORKER_ERR_UNKNOWN;
}

constexpr LV2_Worker_Interface kWorkerInterface = {Work, WorkResponse, nullptr};

}  // namespace

const LV2_Worker_Interface* KitWorkerInterface() { return &kWorkerInterface; }

}  // namespace tobrin::lv2
