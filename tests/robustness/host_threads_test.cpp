// The host library serialises Setup and ValueText across instances, since
// every instance shares the bank and the value text buffer. Many threads,
// each driving its own instance, must all read their own texts intact and
// get identical notes (and ThreadSanitizer must see no race).
#include <gtest/gtest.h>

#include <array>
#include <barrier>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/robustness/module_driver.h"

namespace {

struct TextCase {
  int32_t index;
  int32_t value;
};

// The position in this array is also the position in `expected`, so entry n's text is compared
// only with the reference text for entry n.
constexpr std::array<TextCase, 12> kTextCases{{
    {4, 254}, {7, 57}, {8, 0}, {8, 3}, {12, 127}, {15, 2},
    {16, 1}, {20, 0}, {23, 255}, {24, 3}, {0, 10}, {22, 100},
}};

TEST(HostThreads, SetupAndValueTextFromManyThreadsStayConsistent) {
  auto module = tobrin_test::LoadModule();
  std::vector<std::optional<std::string>> expected;
  {
    // Texts are gathered on one thread before any other starts, so no concurrent call can disturb
    // the reference.
    auto reference = module->CreateInstance();
    reference->Setup();
    for (const TextCase& c : kTextCases) expected.push_back(reference->ValueText(c.index, c.value));
  }

  constexpr int kThreads = 8;
  constexpr int kRounds = 300;
  constexpr int32_t kBlock = 512;
  std::barrier start(kThreads);
  std::vector<std::vector<float>> renders(kThreads);
  // Each thread writes only the element at its own `t`, here and in `renders`, so neither vector
  // needs a lock.
  std::vector<int> textMismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      auto instance = module->CreateInstance();
      std::vector<float> buffer(kBlock);
      start.arrive_and_wait();
      for (int round = 0; round < kRounds; ++round) {
        instance->Setup();
        for (std::size_t c = 0; c < kTextCases.size(); ++c) {
          // Shifts the starting case by thread and round, so that threads in the same round ask
          // for different texts and an overwritten shared buffer shows up as a mismatch. Thread 3
          // in round 10 starts at 13 % 12 = 1.
          const std::size_t which = (c + static_cast<std::size_t>(t + round)) % kTextCases.size();
          if (instance->ValueText(kTextCases[which].index, kTextCases[which].value) != expected[which]) ++textMismatches[static_cast<std::size_t>(t)];
        }
      }
      auto& block = *reinterpret_cast<tobrin::ParameterBlock*>(instance->Block());
      tobrin_test::WriteFullNote(block);
      instance->ApplyParameters();
      tobrin::ClearParameterBlock(block);
      // If Render returns false the entry stays empty, and the size check below fails.
      if (instance->Render(buffer.data(), kBlock)) renders[static_cast<std::size_t>(t)] = buffer;
    });
  }
  for (auto& thread : threads) thread.join();

  for (int t = 0; t < kThreads; ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(textMismatches[static_cast<std::size_t>(t)], 0);
    // Checked before the comparison, because two empty renders would compare equal.
    ASSERT_EQ(renders[static_cast<std::size_t>(t)].size(), static_cast<std::size_t>(kBlock));
    EXPECT_EQ(renders[static_cast<std::size_t>(t)], renders[0]);
  }
}

}  // namespace
