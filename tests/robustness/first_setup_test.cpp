// The first Setup of the loaded module, raced by many threads released at
// the same moment. Exactly one builds the bank; every instance must find the
// complete tables, the same ones, and play the same note. Runs in a process
// of its own: a bank built before the race would prove nothing. The race
// calls the module directly, without the host library's Setup lock.
#include <gtest/gtest.h>

#include <array>
#include <barrier>
#include <thread>
#include <vector>

#include "engine/wavetable_bank.h"
#include "module/percussion_machine.h"
#include "test_support/reference_machine.h"
#include "tests/robustness/module_driver.h"

namespace {

constexpr int kThreads = 16;
constexpr int32_t kNoteSamples = 8192;

struct Seen {
  const int16_t* sineTable = nullptr;
  bool tablesComplete = false;
  std::vector<float> note;
};

// Compares the tables an instance refers to with the literal build.
bool SeesCompleteTables(tobrin::PercussionMachine& machine, const std::vector<int16_t>& expected) {
  auto same = [&](const int16_t* table, std::size_t v) {
    for (std::size_t n = 0; n < tobrin::kTableSize; ++n)
      if (table[n] != expected[v * tobrin::kTableSize + n]) return false;
    return true;
  };
  if (!same(machine.voice.sineTable, 0)) return false;
  for (uint32_t v = 0; v < tobrin::kTableCount; ++v) {
    tobrin::ClearParameterBlock(machine.parameterBlock);
    tobrin::WriteParameter(machine.parameterBlock, tobrin::kF2WaveIndex, v);
    machine.ApplyParameters();
    if (!same(machine.voice.osc2Table, v)) return false;
  }
  return true;
}

TEST(FirstSetup, ThreadsRacingTheFirstSetupAllSeeTheCompleteBank) {
  std::vector<int16_t> expected(tobrin::kBankSize);
  tobrin::reference::BuildReferenceBank(expected.data());

  auto module = tobrin_test::LoadModule();
  const auto create = reinterpret_cast<tobrin::CreateMachineFunction>(module->CreateMachineEntry());
  std::barrier start(kThreads);
  std::vector<Seen> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      Seen& mine = seen[static_cast<std::size_t>(t)];
      // The module's instance has the same layout as ours: same headers.
      auto* machine = static_cast<tobrin::PercussionMachine*>(create());
      start.arrive_and_wait();
      machine->Setup(nullptr);
      mine.sineTable = machine->voice.sineTable;
      mine.tablesComplete = SeesCompleteTables(*machine, expected);
      tobrin_test::WriteFullNote(machine->parameterBlock);
      machine->ApplyParameters();
      tobrin::ClearParameterBlock(machine->parameterBlock);
      mine.note.assign(kNoteSamples, 0.0f);
      machine->Render(mine.note.data(), kNoteSamples, 0);
      machine->Destroy(1);
    });
  }
  for (auto& thread : threads) thread.join();

  for (int t = 0; t < kThreads; ++t) {
    SCOPED_TRACE(t);
    const Seen& s = seen[static_cast<std::size_t>(t)];
    EXPECT_TRUE(s.tablesComplete);
    EXPECT_EQ(s.sineTable, seen[0].sineTable) << "more than one bank";
    EXPECT_EQ(s.note, seen[0].note);
  }
}

}  // namespace
