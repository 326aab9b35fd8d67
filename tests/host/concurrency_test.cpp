// machine_host used from several threads, each on its own instance: Setup
// calls never overlap, ValueText calls never overlap, and every thread gets
// its own text.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/probe_counters.h"
#include "module_under_test.h"

namespace host_tests {
namespace {

constexpr int kThreads = 4;

class ProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = tobrin::machine_host::Module::Load(HOST_FIXTURE_PROBE);
    // The probe is already mapped: this only finds it.
    handle_ = dlopen(HOST_FIXTURE_PROBE, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle_, nullptr) << dlerror();
    void* symbol = dlsym(handle_, "ProbeCountersOf");
    ASSERT_NE(symbol, nullptr) << dlerror();
    ProbeCountersFunction countersOf;
    std::memcpy(&countersOf, &symbol, sizeof countersOf);
    counters_ = countersOf();
    for (ProbeOperation* operation : {&counters_->setup, &counters_->valueText}) {
      operation->entered = 0;
      operation->overlaps = 0;
    }
    counters_->release = false;
  }
  void TearDown() override {
    if (counters_ != nullptr) counters_->release = true;
    if (handle_ != nullptr) dlclose(handle_);
  }
  static void WaitFor(const std::atomic<int>& value, int target) {
    while (value.load() < target) std::this_thread::yield();
  }

  std::shared_ptr<tobrin::machine_host::Module> module_;
  void* handle_ = nullptr;
  ProbeCounters* counters_ = nullptr;
};

// The probe itself sees overlapping calls when nothing keeps them apart.
TEST_F(ProbeTest, ProbeNoticesUnguardedOverlap) {
  auto held = module_->CreateInstance();
  auto other = module_->CreateInstance();
  std::thread holder([&] { tobrin::machine_host::abi::CallSlot<const char*>(held->Raw(), tobrin::machine_host::abi::kValueText, 0, kProbeHoldValue); });
  WaitFor(counters_->valueText.inside, 1);
  tobrin::machine_host::abi::CallSlot<const char*>(other->Raw(), tobrin::machine_host::abi::kValueText, 0, 1);  // straight to the module, past the host's guard
  counters_->release = true;
  holder.join();
  EXPECT_EQ(counters_->valueText.overlaps.load(), 1);
}

// While one thread's ValueText is held inside the module, another thread's
// call through the host waits outside.
TEST_F(ProbeTest, HostKeepsASecondValueTextOut) {
  auto held = module_->CreateInstance();
  auto other = module_->CreateInstance();
  std::thread holder([&] { held->ValueText(0, kProbeHoldValue); });
  WaitFor(counters_->valueText.entered, 1);
  std::atomic<bool> secondDone{false};
  std::thread second([&] {
    EXPECT_EQ(other->ValueText(0, 3), std::optional<std::string>("3"));
    secondDone = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(counters_->valueText.entered.load(), 1);
  EXPECT_FALSE(secondDone.load());
  counters_->release = true;
  holder.join();
  second.join();
  EXPECT_EQ(counters_->valueText.entered.load(), 2);
  EXPECT_EQ(counters_->valueText.overlaps.load(), 0);
}

TEST_F(ProbeTest, SetupAndValueTextFromManyThreadsNeverOverlap) {
  constexpr int kRounds = 50;
  std::vector<std::unique_ptr<tobrin::machine_host::Instance>> instances;
  for (int t = 0; t < kThreads; ++t) instances.push_back(module_->CreateInstance());
  std::atomic<int> wrongTexts{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      tobrin::machine_host::Instance& instance = *instances[static_cast<std::size_t>(t)];
      for (int round = 0; round < kRounds; ++round) {
        instance.Setup();
        const auto text = instance.ValueText(0, t);
        if (text != std::optional<std::string>(std::to_string(t))) ++wrongTexts;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(counters_->setup.entered.load(), kThreads * kRounds);
  EXPECT_EQ(counters_->valueText.entered.load(), kThreads * kRounds);
  EXPECT_EQ(counters_->setup.overlaps.load(), 0);
  EXPECT_EQ(counters_->valueText.overlaps.load(), 0);
  EXPECT_EQ(wrongTexts.load(), 0);
}

constexpr std::array<const char*, 4> kModeTexts{"Normal", "Sub", "FM osc2", "Ringmod osc2"};

// The real module driven from several threads: each thread sets up, plays
// and reads texts on its own instance, and always gets its own texts.
TEST(ModuleThreads, InstancesOnSeveralThreads) {
  auto module = LoadModule();
  std::atomic<int> wrongTexts{0};
  std::atomic<int> silentRenders{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      auto instance = module->CreateInstance();
      std::vector<float> buffer(128);
      for (int round = 0; round < 200; ++round) {
        if (round % 50 == 0) {
          instance->Setup();
          PlayNote(*instance);
        }
        if (!instance->Render(buffer.data(), 128)) ++silentRenders;
        const int32_t value = 10 + t * 100 + round;  // distinct per thread and round
        if (instance->ValueText(8, value) != "Noise " + std::to_string(value)) ++wrongTexts;
        if (instance->ValueText(24, t % 4) != kModeTexts[static_cast<std::size_t>(t % 4)]) ++wrongTexts;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrongTexts.load(), 0);
  EXPECT_EQ(silentRenders.load(), 0);
}

}  // namespace
}  // namespace host_tests
