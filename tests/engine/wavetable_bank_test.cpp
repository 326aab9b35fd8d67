// The module's wave table bank against the listed entries, the ranges of its
// tables and the literal term-by-term build.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "engine/wavetable_bank.h"
#include "tests/engine/engine_test_support.h"

namespace tobrin::engine_test {
namespace {

// Checks the three wave tables of 2048 entries, sine, sawtooth and square, against listed values
// and a bank built term by term. TablesOf reaches the module's tables by selecting each F2wave and
// reading osc2Table, while BankTable reaches those of the engine linked into the test program. The
// remaining tests cover the bank's life: it is complete even when two first Setup calls race,
// later Setup calls neither move nor alter it, and an index beyond it leaves the selection alone.
struct ListedEntry {
  std::size_t table;
  std::size_t entry;
  int16_t value;
};

// The sine entries show truncation toward zero. Entry 256 is 32767 * sin(pi/4) = 23169.8, stored
// as 23169, and entry 2047 is -100.5, stored as -100.
constexpr ListedEntry kListedEntries[] = {
    {0, 0, 0},          {0, 1, 100},        {0, 128, 12539},    {0, 256, 23169},    {0, 384, 30272},
    {0, 512, 32767},    {0, 1024, 0},       {0, 1536, -32767},  {0, 2047, -100},    {1, 0, 0},
    {1, 1, 18762},      {1, 2, 14768},      {1, 512, 8191},     {1, 683, 5295},     {1, 1024, 0},
    {1, 1536, -8191},   {1, 2047, -18762},  {2, 0, 0},          {2, 1, -19050},     {2, 2, -14793},
    {2, 512, -16377},   {2, 1023, -19050},  {2, 1024, 0},       {2, 1025, 19050},   {2, 1536, 16377},
    {2, 2047, 19050},
};

// The module's three tables as osc2Table designates them for F2wave 0, 1, 2.
struct ModuleTables {
  const int16_t* table[3];
};

ModuleTables TablesOf(ModuleMachine& machine) {
  // Each Apply only selects a table; no note is triggered. The pointers lead into the module's own
  // bank, and the machine is left with table 2 selected.
  ModuleTables tables{};
  for (uint32_t v = 0; v < 3; ++v) {
    ParameterBlock block = EmptyBlock();
    WriteParameter(block, kF2WaveIndex, v);
    machine.Apply(block);
    tables.table[v] = machine.Voice().osc2Table;
  }
  return tables;
}

// The bank built term by term with std::sin/std::cos (BuildReferenceBank).
const int16_t* LiteralBank() { return reference::ReferenceBank(); }

TEST(WavetableBank, ListedEntries) {
  ModuleMachine machine;
  const ModuleTables tables = TablesOf(machine);
  for (const ListedEntry& e : kListedEntries) {
    EXPECT_EQ(tables.table[e.table][e.entry], e.value) << "module table " << e.table << " entry " << e.entry;
    EXPECT_EQ(LiteralBank()[2048 * e.table + e.entry], e.value) << "literal table " << e.table << " entry " << e.entry;
  }
}

TEST(WavetableBank, TablesLieInOneBlockInIndexOrder) {
  ModuleMachine machine;
  const ModuleTables tables = TablesOf(machine);
  EXPECT_EQ(tables.table[0], machine.Voice().sineTable);
  // Offsets count int16_t entries, not bytes. The literal bank is indexed the same way, as 2048 *
  // table + entry.
  EXPECT_EQ(tables.table[1], tables.table[0] + 2048);
  EXPECT_EQ(tables.table[2], tables.table[0] + 4096);
}

TEST(WavetableBank, EveryShippedEntryEqualsTheLiteralBuild) {
  ModuleMachine machine;
  const ModuleTables tables = TablesOf(machine);
  // Has to come before the first BankTable call, as no Setup of a ModuleMachine is relied on to
  // build this engine's bank.
  EnsureBank();  // the engine linked into this program, reached by its own names
  int mismatches = 0;
  for (std::size_t v = 0; v < 3; ++v) {
    for (std::size_t n = 0; n < 2048; ++n) {
      const int16_t literal = LiteralBank()[2048 * v + n];
      // The counter rises only on a difference, because && skips the increment otherwise. All
      // differences are counted, from both sources together, but only the first ten are reported.
      if (tables.table[v][n] != literal && ++mismatches <= 10)
        ADD_FAILURE() << "module table " << v << " entry " << n << ": " << tables.table[v][n] << ", literal " << literal;
      if (BankTable(v)[n] != literal && ++mismatches <= 10)
        ADD_FAILURE() << "BankTable(" << v << ") entry " << n << ": " << BankTable(v)[n] << ", literal " << literal;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(WavetableBank, ExtremesAndRangesOfTheSeriesTables) {
  ModuleMachine machine;
  const ModuleTables tables = TablesOf(machine);
  const int16_t* saw = tables.table[1];
  const int16_t* square = tables.table[2];

  EXPECT_EQ(*std::max_element(saw, saw + 2048), 18762);
  // max_element returns the first of equal maxima. The peak lies at entry 1, right beside the
  // jump, since entry 0 itself is 0; the minimum mirrors it at entry 2047.
  EXPECT_EQ(std::max_element(saw, saw + 2048) - saw, 1);
  EXPECT_EQ(*std::min_element(saw, saw + 2048), -18762);
  EXPECT_EQ(std::min_element(saw, saw + 2048) - saw, 2047);
  for (std::size_t n = 1; n < 1024; ++n) EXPECT_GT(saw[n], 0) << "sawtooth entry " << n;
  for (std::size_t n = 1025; n < 2048; ++n) EXPECT_LT(saw[n], 0) << "sawtooth entry " << n;

  // Entries 0 and 1024 are 0 and lie outside these bounds, so the loop starts at 1 and n + 1024
  // runs from 1025 to 2047. The first half of the square is negative, the second positive.
  for (std::size_t n = 1; n < 1024; ++n) {
    EXPECT_GE(square[n], -19050) << "square entry " << n;
    EXPECT_LE(square[n], -14793) << "square entry " << n;
    EXPECT_GE(square[n + 1024], 14793) << "square entry " << n + 1024;
    EXPECT_LE(square[n + 1024], 19050) << "square entry " << n + 1024;
  }
  const int16_t* sine = tables.table[0];
  EXPECT_EQ(*std::max_element(sine, sine + 2048), 32767);
  EXPECT_EQ(*std::min_element(sine, sine + 2048), -32767);
}

// In a fresh test process the bank is not built yet: the first Setup calls
// of two instances race, bypassing the host library's own serialisation.
TEST(WavetableBank, FirstSetupsOnTwoThreadsBothSeeTheCompleteBank) {
  MachineBase* first = CreateModuleMachine();
  MachineBase* second = CreateModuleMachine();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // Each thread writes a flag of its own, and both are read only after the joins, so the test adds
  // no data race to the one it provokes.
  bool firstComplete = false, secondComplete = false;
  auto setupAndCheck = [](MachineBase* machine, bool* complete) {
    machine->Setup(nullptr);
    // The sine table is the first in the bank, so comparing kBankEntries values from here covers
    // all three tables.
    const int16_t* sine = VoiceOf(machine).sineTable;
    *complete = std::equal(sine, sine + kBankEntries, LiteralBank());
  };
  // Called for its effect: the first use of the literal bank happens before the threads start and
  // not inside them.
  LiteralBank();
  std::thread a(setupAndCheck, first, &firstComplete);
  std::thread b(setupAndCheck, second, &secondComplete);
  a.join();
  b.join();
  EXPECT_TRUE(firstComplete);
  EXPECT_TRUE(secondComplete);
  EXPECT_EQ(VoiceOf(first).sineTable, VoiceOf(second).sineTable);
  // These machines were created directly, without ModuleMachine, so the test must destroy them
  // itself, after the last look at their voices.
  first->Destroy(1);
  second->Destroy(1);
}

TEST(WavetableBank, LaterSetupsKeepThePlaceAndTheEntries) {
  ModuleMachine first;
  const int16_t* place = first.Voice().sineTable;
  // The values are copied because a comparison through the kept pointer alone would set the bank
  // against itself and could not show a rewrite.
  int16_t copy[kBankEntries];
  std::copy(place, place + kBankEntries, copy);

  ModuleMachine second;
  first.Setup();
  EXPECT_EQ(second.Voice().sineTable, place);
  EXPECT_EQ(first.Voice().sineTable, place);
  EXPECT_TRUE(std::equal(copy, copy + kBankEntries, place));
}

TEST(WavetableBank, F2waveBeyondTheBankKeepsTheTableItHad) {
  ModuleMachine machine;
  const ModuleTables tables = TablesOf(machine);  // leaves table 2 selected
  // 3 is the first index past the bank. Table 2 is selected beforehand, so a fallback to the sine
  // table would be noticed.
  for (uint32_t v : {3u, 7u, 254u}) {
    ParameterBlock block = EmptyBlock();
    WriteParameter(block, kF2WaveIndex, v);
    machine.Apply(block);
    EXPECT_EQ(machine.Voice().osc2Table, tables.table[2]) << "F2wave " << v;
  }
}

}  // namespace
}  // namespace tobrin::engine_test
