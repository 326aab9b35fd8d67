#include "tests/lv2/resampler_call_counter.h"

#include <dlfcn.h>
#include <zita-resampler/resampler.h>

#include <atomic>
#include <cstdlib>

namespace {

using ProcessFunction = int (*)(Resampler*);
std::atomic<std::size_t> calls{0};
std::atomic<ProcessFunction> library{nullptr};

ProcessFunction LibraryProcess() {
  ProcessFunction function = library.load();
  if (function != nullptr) return function;
  void* handle = dlopen("libzita-resampler.so.1", RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) handle = dlopen("libzita-resampler.so.1", RTLD_LAZY);
  if (handle == nullptr) std::abort();
  function = reinterpret_cast<ProcessFunction>(dlsym(handle, "_ZN9Resampler7processEv"));
  if (function == nullptr) std::abort();
  library.store(function);
  return function;
}

}  // namespace

int Resampler::process() {
  calls.fetch_add(1, std::memory_order_relaxed);
  return LibraryProcess()(this);
}

namespace tobrin::lv2_test {

void StartCountingResamplerCalls() {
  LibraryProcess();
  calls.store(0);
}

std::size_t ResamplerCalls() { return calls.load(); }

}  // namespace tobrin::lv2_test
