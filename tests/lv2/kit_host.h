// A lilv host for either kit instrument: the urid, worker and log
// features, every port of the variant's layout connected, MIDI events and patch:Set of the kit file at
// chosen frames, the worker run after each block as a worker thread would
// and its response delivered before the next one.
#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/log/log.h>
#include <lv2/worker/worker.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "lv2/kit_port_layout.h"
#include "lv2/kit_variant.h"
#include "tests/lv2/plugin_host.h"

namespace tobrin::lv2_test {

// A patch:Set of the kit file at a frame of a Run call.
struct KitFileAt {
  int64_t frame;
  std::string path;
};

// A run's outputs; a variant without pad outputs leaves `pads` at Run's
// fill value.
struct KitAudio {
  std::vector<float> left, right;
  std::array<std::vector<float>, lv2::kKitPads> pads;
};

// A file in a scratch folder of its own, removed with the object.
class KitFiles {
 public:
  KitFiles();
  ~KitFiles();
  KitFiles(const KitFiles&) = delete;
  KitFiles& operator=(const KitFiles&) = delete;
  // Writes `text` to the folder's file `name` and returns its path.
  std::string Write(const std::string& name, const std::string& text) const;

 private:
  std::string folder_;
};

// The kit plugin of `variant` in the build tree's bundle, or null.
const LilvPlugin* KitPlugin(const lv2::KitVariant& variant = lv2::kKitVariant);

// Both kit variants, for tests parameterised over them.
inline const std::vector<const lv2::KitVariant*>& KitVariants() {
  static const std::vector<const lv2::KitVariant*> variants(lv2::kKitVariants.begin(), lv2::kKitVariants.end());
  return variants;
}
// A test name's part for a variant: "Kit", "KitStereo".
std::string KitVariantName(const ::testing::TestParamInfo<const lv2::KitVariant*>& info);

class KitRunner {
 public:
  // `fullRender` offers the feature that turns the silence shortcut off.
  explicit KitRunner(double sampleRate = 44100.0, bool fullRender = false,
                     const lv2::KitVariant& variant = lv2::kKitVariant);
  ~KitRunner();
  KitRunner(const KitRunner&) = delete;
  KitRunner& operator=(const KitRunner&) = delete;

  bool Valid() const { return instance_ != nullptr; }
  const lv2::KitVariant& Variant() const { return variant_; }
  LilvInstance* Instance() const { return instance_; }
  // The latency port's value after the last run.
  float Latency() const { return latency_; }
  std::array<float, lv2::kKitPads>& Levels() { return levels_; }
  std::array<float, lv2::kKitPads>& Pans() { return pans_; }
  // What the plugin wrote to the log, one entry per message.
  const std::vector<std::string>& Log() const { return log_.Messages(); }

  // Runs `frameCount` frames in blocks of `blockSize`; events carry frames
  // counted from the start of this call. Allocations made in run() and in the worker's response
  // (both on the audio thread) are counted into AllocationsInRun().
  KitAudio Run(int64_t frameCount, uint32_t blockSize, const std::vector<MidiAt>& events = {},
               const std::vector<KitFileAt>& kitFiles = {});
  std::size_t AllocationsInRun() const { return allocationsInRun_; }
  // Which audio outputs later runs connect: bit 0 left, 1 right, 2 + p pad
  // p (all by default); the others get a null buffer, and their KitAudio
  // keeps the fill value Run starts it with.
  void ConnectOutputs(uint32_t mask) { connected_ = mask; }

  // Atoms (each a whole LV2_Atom) sent at frame 0 of the next block, before
  // its other events, as a UI's messages reach the control input.
  void SendFirst(std::vector<std::vector<uint8_t>> atoms) { pendingAtoms_ = std::move(atoms); }
  // Every event body the notify output carried since the last call, in order.
  std::vector<std::vector<uint8_t>> TakeNotifications() { return std::move(notifications_); }
  // The notify buffer's capacity offered to the plugin (bytes of the sequence's body).
  void SetNotifyCapacity(uint32_t bytes) { notifyCapacity_ = bytes; }

 private:
  static LV2_Worker_Status Schedule(LV2_Worker_Schedule_Handle handle, uint32_t size, const void* data);
  static LV2_Worker_Status Respond(LV2_Worker_Respond_Handle handle, uint32_t size, const void* data);
  void RunBlock(int64_t start, uint32_t count, const std::vector<MidiAt>& events, const std::vector<KitFileAt>& kitFiles,
                KitAudio& audio, int64_t outputStart);
  void RunWorker();

  const lv2::KitVariant& variant_;
  LilvInstance* instance_ = nullptr;
  const LV2_Worker_Interface* worker_ = nullptr;
  LV2_Worker_Schedule schedule_{};
  LogCapture log_;
  LV2_Feature scheduleFeature_{};
  std::array<float, lv2::kKitPads> levels_{}, pans_{};
  float latency_ = -1.0f;
  // One job and one response at a time, in buffers made beforehand, so that
  // scheduling from run() allocates nothing on the host's side either.
  std::array<uint8_t, 8192> job_{}, response_{};
  uint32_t jobSize_ = 0, responseSize_ = 0;
  bool jobPending_ = false, responsePending_ = false;
  std::vector<float> left_, right_;
  std::array<std::vector<float>, lv2::kKitPads> padBuffers_;
  alignas(8) std::array<uint8_t, 65536> sequence_{};
  alignas(8) std::array<uint8_t, 32768> notify_{};
  uint32_t notifyCapacity_ = 32768 - sizeof(LV2_Atom);
  std::vector<std::vector<uint8_t>> pendingAtoms_, notifications_;
  int64_t position_ = 0;
  std::size_t allocationsInRun_ = 0;
  uint32_t connected_ = ~uint32_t{0};
};

// Loads the kit at `path` through the worker: a first short run sends the
// patch:Set, the second installs the worker's kit.
void Load(KitRunner& runner, const std::string& path);

}  // namespace tobrin::lv2_test
