/*
 * Plays the part of an LV2 host for a kit plugin on a single thread. Run cuts its frames into
 * blocks; for each one the events are forged into the control sequence, the output ports are
 * connected, a waiting worker response is delivered, the plugin runs, and its audio and notify
 * events are copied out. A job the plugin schedules is only stored during the block; the worker
 * function runs after it, and its response waits for the next block. A kit sent in one block can
 * therefore be installed by its response only in a later one.
 */
#include "tests/lv2/kit_host.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "lv2/kit_plugin_uris.h"
#include "lv2/plugin_uris.h"
#include "test_support/allocation_guard.h"

namespace tobrin::lv2_test {

KitFiles::KitFiles() {
  // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char pattern[] = "/tmp/tobrin-kit-test-XXXXXX";
  folder_ = ::mkdtemp(pattern);
}

// The removal is recursive, so FIFOs and symlinks a test adds to the folder go too; a symlink's
// target is left alone.
KitFiles::~KitFiles() { std::filesystem::remove_all(folder_); }

std::string KitFiles::Write(const std::string& name, const std::string& text) const {
  // The temporary stream closes at the end of this statement, so the text is in the file before
  // the path is returned. An existing file of that name is replaced.
  std::ofstream(folder_ + "/" + name, std::ios::binary) << text;
  return folder_ + "/" + name;
}

void Load(KitRunner& runner, const std::string& path) {
  runner.Run(64, 64, {}, {{0, path}});
  // Run starts its allocation count anew, so after Load the count covers just this block, the one
  // in which the response arrives.
  runner.Run(64, 64);
}

std::string KitVariantName(const ::testing::TestParamInfo<const lv2::KitVariant*>& info) {
  std::string name;
  for (const char c : std::string(info.param->name))
    if (c != ' ') name += c;
  // The first six characters are cut without a look at what they are; a shorter name would make
  // substr throw. "Tobrin Kit Stereo" would become "KitStereo".
  return name.substr(std::string("Tobrin").size());
}

const LilvPlugin* KitPlugin(const lv2::KitVariant& variant) {
  PluginWorld& world = PluginWorld::Get();
  LilvNode* uri = lilv_new_uri(world.World(), variant.uri);
  const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world.World()), uri);
  // Only the URI node is ours to free; the plugin belongs to the world and stays valid with it.
  lilv_node_free(uri);
  return plugin;
}

KitRunner::KitRunner(double sampleRate, bool fullRender, const lv2::KitVariant& variant) : variant_(variant) {
  const LilvPlugin* plugin = KitPlugin(variant);
  if (plugin == nullptr) return;
  // The plugin calls back through this struct while the instance lives, so it is a member, and its
  // handle ties the instance to this object's address.
  schedule_.handle = this;
  schedule_.schedule_work = &KitRunner::Schedule;
  scheduleFeature_ = {LV2_WORKER__schedule, &schedule_};
  const LV2_Feature fullRenderFeature = {lv2::kFullRenderFeatureUri, nullptr};
  // The first null ends the list, so the optional feature has to stay last: without it the list is
  // just one entry shorter.
  const LV2_Feature* features[] = {PluginWorld::Get().Mapper().Feature(), &scheduleFeature_, log_.Feature(),
                                   fullRender ? &fullRenderFeature : nullptr, nullptr};
  instance_ = lilv_plugin_instantiate(plugin, sampleRate, features);
  if (instance_ == nullptr) return;
  worker_ = static_cast<const LV2_Worker_Interface*>(lilv_instance_get_extension_data(instance_, LV2_WORKER__interface));
  const lv2::KitPortLayout& ports = variant.ports;
  // These buffers never move, so connecting them once is enough. The audio outputs are connected
  // in RunBlock instead, because their vectors may be reallocated by Run and ConnectOutputs may
  // change the mask.
  for (std::size_t pad = 0; pad < lv2::kKitPads; ++pad) {
    lilv_instance_connect_port(instance_, ports.firstLevel + static_cast<uint32_t>(pad), &levels_[pad]);
    lilv_instance_connect_port(instance_, ports.firstPan + static_cast<uint32_t>(pad), &pans_[pad]);
  }
  lilv_instance_connect_port(instance_, ports.control, sequence_.data());
  lilv_instance_connect_port(instance_, ports.latency, &latency_);
  lilv_instance_connect_port(instance_, ports.notify, notify_.data());
  lilv_instance_activate(instance_);
}

KitRunner::~KitRunner() {
  if (instance_ == nullptr) return;
  lilv_instance_deactivate(instance_);
  lilv_instance_free(instance_);
}

LV2_Worker_Status KitRunner::Schedule(LV2_Worker_Schedule_Handle handle, uint32_t size, const void* data) {
  auto& self = *static_cast<KitRunner*>(handle);
  // One job fits at a time: a second one before RunWorker has taken the first is refused, as is
  // one larger than the 8192-byte buffer.
  if (self.jobPending_ || size > self.job_.size()) return LV2_WORKER_ERR_NO_SPACE;
  std::memcpy(self.job_.data(), data, size);
  self.jobSize_ = size;
  self.jobPending_ = true;
  return LV2_WORKER_SUCCESS;
}

LV2_Worker_Status KitRunner::Respond(LV2_Worker_Respond_Handle handle, uint32_t size, const void* data) {
  auto& self = *static_cast<KitRunner*>(handle);
  if (self.responsePending_ || size > self.response_.size()) return LV2_WORKER_ERR_NO_SPACE;
  std::memcpy(self.response_.data(), data, size);
  self.responseSize_ = size;
  self.responsePending_ = true;
  return LV2_WORKER_SUCCESS;
}

void KitRunner::RunWorker() {
  if (!jobPending_) return;
  jobPending_ = false;
  worker_->work(lilv_instance_get_handle(instance_), &KitRunner::Respond, this, jobSize_, job_.data());
}

KitAudio KitRunner::Run(int64_t frameCount, uint32_t blockSize, const std::vector<MidiAt>& events,
                        const std::vector<KitFileAt>& kitFiles) {
  KitAudio audio;
  audio.left.assign(static_cast<std::size_t>(frameCount), -12345.0f);
  audio.right.assign(static_cast<std::size_t>(frameCount), -12345.0f);
  for (auto& pad : audio.pads) pad.assign(static_cast<std::size_t>(frameCount), -12345.0f);
  left_.assign(blockSize, 0.0f);
  right_.assign(blockSize, 0.0f);
  for (auto& pad : padBuffers_) pad.assign(blockSize, 0.0f);
  allocationsInRun_ = 0;
  const int64_t start = position_;
  while (position_ < start + frameCount) {
    // The last block may be short: 1000 frames in blocks of 256 run as 256, 256, 256 and 232. A
    // block size of 0 would never advance.
    const auto count = static_cast<uint32_t>(std::min<int64_t>(blockSize, start + frameCount - position_));
    RunBlock(position_ - start, count, events, kitFiles, audio, 0);
    position_ += count;
    RunWorker();  // the worker thread's turn, between two runs
  }
  return audio;
}

void KitRunner::RunBlock(int64_t start, uint32_t count, const std::vector<MidiAt>& events,
                         const std::vector<KitFileAt>& kitFiles, KitAudio& audio, int64_t outputStart) {
  UridMapper& mapper = PluginWorld::Get().Mapper();
  LV2_Atom_Forge forge;
  lv2_atom_forge_init(&forge, mapper.MapFeature());
  lv2_atom_forge_set_buffer(&forge, sequence_.data(), sequence_.size());
  LV2_Atom_Forge_Frame sequenceFrame;
  lv2_atom_forge_sequence_head(&forge, &sequenceFrame, 0);
  // Sequence times may not go backwards, so these frame 0 atoms come before the other events.
  // Their bytes are written with the header they bring, so a malformed atom reaches the plugin as
  // the test built it.
  for (const std::vector<uint8_t>& atom : pendingAtoms_) {
    lv2_atom_forge_frame_time(&forge, 0);
    lv2_atom_forge_write(&forge, atom.data(), static_cast<uint32_t>(atom.size()));
  }
  pendingAtoms_.clear();
  // Events in time order: MIDI and kit files merged by frame.
  std::size_t m = 0, k = 0;
  // Each pass skips events outside this block and sends the earlier of the two next ones, MIDI
  // first on a tie. Each list must itself be sorted by frame. In a block that starts at 256, an
  // event at frame 300 is sent as 44.
  while (true) {
    while (m < events.size() && (events[m].frame < start || events[m].frame >= start + count)) ++m;
    while (k < kitFiles.size() && (kitFiles[k].frame < start || kitFiles[k].frame >= start + count)) ++k;
    const bool haveMidi = m < events.size(), haveKit = k < kitFiles.size();
    if (!haveMidi && !haveKit) break;
    if (haveMidi && (!haveKit || events[m].frame <= kitFiles[k].frame)) {
      lv2_atom_forge_frame_time(&forge, events[m].frame - start);
      const auto size = static_cast<uint32_t>(events[m].bytes.size());
      lv2_atom_forge_atom(&forge, size, mapper.Map(LV2_MIDI__MidiEvent));
      lv2_atom_forge_write(&forge, events[m].bytes.data(), size);
      ++m;
    } else {
      lv2_atom_forge_frame_time(&forge, kitFiles[k].frame - start);
      LV2_Atom_Forge_Frame objectFrame;
      lv2_atom_forge_object(&forge, &objectFrame, 0, mapper.Map(LV2_PATCH__Set));
      lv2_atom_forge_key(&forge, mapper.Map(LV2_PATCH__property));
      lv2_atom_forge_urid(&forge, mapper.Map(lv2::kKitFileUri));
      lv2_atom_forge_key(&forge, mapper.Map(LV2_PATCH__value));
      lv2_atom_forge_path(&forge, kitFiles[k].path.c_str(), static_cast<uint32_t>(kitFiles[k].path.size() + 1));
      // Until this pop, whatever is forged is added to the object's size, the next event included.
      lv2_atom_forge_pop(&forge, &objectFrame);
      ++k;
    }
  }
  lv2_atom_forge_pop(&forge, &sequenceFrame);

  const auto buffer = [this](std::vector<float>& samples, unsigned bit) {
    return (connected_ >> bit & 1u) != 0 ? samples.data() : nullptr;
  };
  const lv2::KitPortLayout& ports = variant_.ports;
  lilv_instance_connect_port(instance_, ports.left, buffer(left_, 0));
  lilv_instance_connect_port(instance_, ports.right, buffer(right_, 1));
  for (uint32_t pad = 0; pad < ports.padOutputs; ++pad)
    lilv_instance_connect_port(instance_, ports.firstPadOutput + pad, buffer(padBuffers_[pad], 2 + pad));
  auto* notify = reinterpret_cast<LV2_Atom_Sequence*>(notify_.data());
  // An atom output port goes in as a chunk whose size is the room available. The plugin overwrites
  // both fields, so they are set again for every block.
  notify->atom.type = mapper.Map(LV2_ATOM__Chunk);
  notify->atom.size = notifyCapacity_;
  // The window spans only the plugin's calls: the forging before it and the copying of
  // notifications after it allocate on the host's side.
  test_support::AllocationWindow window;
  if (responsePending_) {
    responsePending_ = false;
    worker_->work_response(lilv_instance_get_handle(instance_), responseSize_, response_.data());
  }
  lilv_instance_run(instance_, count);
  allocationsInRun_ += window.Close();
  if (notify->atom.type == mapper.Map(LV2_ATOM__Sequence) && notify->atom.size <= notifyCapacity_) {
    LV2_ATOM_SEQUENCE_FOREACH(notify, event) {
      const auto* bytes = reinterpret_cast<const uint8_t*>(&event->body);
      notifications_.emplace_back(bytes, bytes + sizeof(LV2_Atom) + event->body.size);
    }
  }
  const auto at = static_cast<std::size_t>(start - outputStart);
  const auto keep = [&](const std::vector<float>& samples, std::vector<float>& into, unsigned bit) {
    if ((connected_ >> bit & 1u) != 0)
      std::copy(samples.begin(), samples.begin() + count, into.begin() + static_cast<std::ptrdiff_t>(at));
  };
  keep(left_, audio.left, 0);
  keep(right_, audio.right, 1);
  for (uint32_t pad = 0; pad < ports.padOutputs; ++pad) keep(padBuffers_[pad], audio.pads[pad], 2 + pad);
}

}  // namespace tobrin::lv2_test
