#include "cli/pad_rendering.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <thread>

#include "cli/module_voice.h"

namespace tobrin_cli {

std::vector<VelocityLayer> VelocityLayers(int count) {
  std::vector<VelocityLayer> layers;
  for (int k = 0; k < count; ++k) layers.push_back({127 * k / count + 1, 127 * (k + 1) / count});
  return layers;
}

namespace {

// Renders the note already applied on `instance` until it ends or `maxSamples`.
RenderedSound RenderApplied(machine_host::Instance& instance, int64_t maxSamples) {
  RenderedSound sound;
  float block[kRenderBlock];
  for (;;) {
    const int64_t room = maxSamples - static_cast<int64_t>(sound.samples.size());
    if (room <= 0) {
      sound.cut = true;
      break;
    }
    const auto count = static_cast<int32_t>(std::min<int64_t>(kRenderBlock, room));
    if (!instance.Render(block, count)) break;
    sound.samples.insert(sound.samples.end(), block, block + count);
  }
  return sound;
}

}  // namespace

std::vector<RenderedSound> RenderPadLayers(machine_host::Module& module, const std::vector<ParameterValues>& padValues,
                                           const std::vector<VelocityLayer>& layers, int threads, int64_t maxSamples,
                                           const std::function<void(int64_t done)>& progress) {
  const int trigger = module.FindParameter("Trigger");
  std::vector<std::unique_ptr<machine_host::Instance>> instances;
  for (const ParameterValues& values : padValues) {
    for (const VelocityLayer& layer : layers) {
      auto instance = module.CreateInstance();
      instance->Setup();
      instance->ClearBlock();
      WriteValues(*instance, values);
      instance->SetParameter(trigger, layer.Trigger());
      instances.push_back(std::move(instance));
    }
  }

  std::vector<RenderedSound> sounds(instances.size());
  std::atomic<std::size_t> next{0};
  std::atomic<int64_t> done{0};
  std::exception_ptr failure;
  std::atomic<bool> failed{false};
  auto work = [&] {
    for (std::size_t job; (job = next.fetch_add(1)) < instances.size() && !failed.load();) {
      try {
        instances[job]->ApplyParameters();
        instances[job]->ClearBlock();
        sounds[job] = RenderApplied(*instances[job], maxSamples);
      } catch (...) {
        if (!failed.exchange(true)) failure = std::current_exception();
      }
      done.fetch_add(1);
    }
  };
  std::vector<std::thread> pool;
  const int count = std::clamp(threads, 1, static_cast<int>(std::max<std::size_t>(instances.size(), 1)));
  for (int t = 0; t < count; ++t) pool.emplace_back(work);
  while (done.load() < static_cast<int64_t>(instances.size()) && !failed.load()) {
    if (progress) progress(done.load());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  for (std::thread& thread : pool) thread.join();
  if (failure) std::rethrow_exception(failure);
  if (progress) progress(done.load());
  return sounds;
}

}  // namespace tobrin_cli
