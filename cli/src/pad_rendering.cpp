/*
 * Renders each pad at each velocity layer on a pool of threads, with a module instance of its own
 * for each job. Workers draw job numbers from a shared counter, build a PadNote and pass it to
 * `consume`, which pulls the blocks, while the calling thread reports progress. One mutex
 * serialises the making and destroying of instances, another guards the job counters and the
 * failure. The first exception stops the handing out of jobs and is rethrown once the threads are
 * joined.
 */
#include "cli/pad_rendering.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "cli/module_voice.h"

namespace tobrin::cli {

// Splits 1..127 into adjoining ranges by integer division, so the remainder is spread and the last
// range ends at 127. A count of 4 gives 1-31, 32-63, 64-95 and 96-127. A count of 0 gives no
// layers.
std::vector<VelocityLayer> VelocityLayers(int count) {
  std::vector<VelocityLayer> layers;
  for (int k = 0; k < count; ++k) layers.push_back({127 * k / count + 1, 127 * (k + 1) / count});
  return layers;
}

namespace {

// One pad's note at one layer on an instance of its own, made, set up and
// destroyed under `setupLock`.
class PadNote final : public NoteRender {
 public:
  // Keeps references to the module, the mutex, the values and the stop flag, so these must outlive
  // the note.
  PadNote(tobrin::machine_host::Module& module, std::mutex& setupLock, const ParameterValues& values, int trigger,
          int64_t triggerValue, int64_t maxSamples, const std::atomic<bool>& stop)
      : module_(module), setupLock_(setupLock), values_(values), trigger_(trigger), triggerValue_(triggerValue),
        maxSamples_(maxSamples), stop_(stop) {
    Restart();
  }
  ~PadNote() override {
    const std::lock_guard<std::mutex> lock(setupLock_);
    // Reset by hand because members are destroyed after the body, when the lock is already
    // released.
    instance_.reset();
  }
  PadNote(const PadNote&) = delete;
  PadNote& operator=(const PadNote&) = delete;

  int32_t Next(float* block) override {
    // A stop request also returns 0 but leaves Cut() false; only the sample limit sets it.
    if (ended_ || stop_.load(std::memory_order_relaxed)) return 0;
    const int64_t room = maxSamples_ - rendered_;
    if (room <= 0) {
      cut_ = true;
      ended_ = true;
      return 0;
    }
    // The last block is shortened to fit the limit: with a limit of 1000 and blocks of 256, the
    // counts are 256, 256, 256 and 232, and the call after that marks the note as cut.
    const auto count = static_cast<int32_t>(std::min<int64_t>(kRenderBlock, room));
    if (!instance_->Render(block, count)) {
      ended_ = true;
      return 0;
    }
    rendered_ += count;
    return count;
  }

  bool Cut() const override { return cut_; }

  void Restart() override {
    {
      // The lock covers only destroying, creating and Setup; writing parameters and rendering run
      // in parallel with other notes.
      const std::lock_guard<std::mutex> lock(setupLock_);
      instance_.reset();
      instance_ = module_.CreateInstance();
      instance_->Setup();
    }
    instance_->ClearBlock();
    WriteValues(*instance_, values_);
    // Written after the pad's values and before ApplyParameters, so that one call applies both.
    instance_->SetParameter(trigger_, triggerValue_);
    instance_->ApplyParameters();
    instance_->ClearBlock();
    rendered_ = 0;
    cut_ = false;
    ended_ = false;
  }

 private:
  tobrin::machine_host::Module& module_;
  std::mutex& setupLock_;
  const ParameterValues& values_;
  int trigger_;
  int64_t triggerValue_;
  int64_t maxSamples_;
  const std::atomic<bool>& stop_;
  std::unique_ptr<tobrin::machine_host::Instance> instance_;
  int64_t rendered_ = 0;
  bool cut_ = false;
  bool ended_ = false;
};

}  // namespace

void RenderPadLayers(tobrin::machine_host::Module& module, const std::vector<ParameterValues>& padValues,
                     const std::vector<VelocityLayer>& layers, int threads, int64_t maxSamples,
                     const std::atomic<bool>& stop, const std::function<void(std::size_t job, NoteRender& note)>& consume,
                     const std::function<void(int64_t done)>& progress, const std::function<void()>& idle) {
  const int trigger = module.FindParameter("Trigger");
  const std::size_t jobs = padValues.size() * layers.size();
  std::mutex setupLock;

  std::mutex lock;  // guards the fields below
  std::condition_variable changed;
  std::size_t next = 0;
  int64_t done = 0;
  int running = 0;
  bool failed = false;
  std::exception_ptr failure;

  auto work = [&] {
    for (;;) {
      std::size_t job = 0;
      {
        const std::lock_guard<std::mutex> guard(lock);
        if (failed || next >= jobs || stop.load()) break;
        job = next++;
      }
      std::exception_ptr error;
      try {
        // Layers of one pad are neighbouring jobs: with 3 layers, job 7 is pad 2, layer 1. The
        // note is destroyed at the end of the try block, before the job counts as done.
        PadNote note(module, setupLock, padValues[job / layers.size()], trigger, layers[job % layers.size()].Trigger(),
                     maxSamples, stop);
        consume(job, note);
      } catch (...) {
        error = std::current_exception();
      }
      const std::lock_guard<std::mutex> guard(lock);
      if (error && !failed) failed = true, failure = error;
      // Failed jobs count too, so `done` is the number of jobs finished in either way.
      ++done;
      changed.notify_all();
    }
    // Runs on the worker before it signs off, so the caller's wait lasts until it returns. It is
    // outside the try block and must not throw.
    if (idle) idle();
    const std::lock_guard<std::mutex> guard(lock);
    --running;
    changed.notify_all();
  };

  // At least one worker starts even when there are no jobs.
  const int count = std::clamp(threads, 1, static_cast<int>(std::max<std::size_t>(jobs, 1)));
  std::vector<std::thread> pool;
  {
    const std::lock_guard<std::mutex> guard(lock);
    running = count;
  }
  for (int t = 0; t < count; ++t) pool.emplace_back(work);
  {
    std::unique_lock<std::mutex> guard(lock);
    // Differs from the initial `done` of 0, so the first report comes without waiting for a job.
    int64_t reported = -1;
    for (;;) {
      changed.wait(guard, [&] { return done != reported || running == 0; });
      if (done != reported) {
        reported = done;
        if (progress) {
          // Unlocked so that a slow callback does not hold up the workers. Counts may be skipped:
          // if `done` goes from 3 to 5 meanwhile, the next report is 5.
          guard.unlock();
          progress(reported);
          guard.lock();
        }
        continue;  // more may have finished meanwhile
      }
      if (running == 0) break;
    }
  }
  // Joined before rethrowing, since the workers use this function's locals by reference.
  for (std::thread& thread : pool) thread.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace tobrin::cli
