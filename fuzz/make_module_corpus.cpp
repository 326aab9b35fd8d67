// Writes the seed corpus of the module fuzzer: one small program per
// situation worth starting from (each sound source and mixing mode, note
// ends, retriggers, Halt and Setup mid-note, block sizes at their limits,
// out-of-range bytes, value texts at their edges, destruction with either
// flag). Run by hand: make_module_corpus DIR.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/module_ops.h"
#include "params/parameter_table.h"

namespace {

using tobrin::GroupField;
using tobrin::GroupParameterIndex;
using tobrin_fuzz::OpWriter;

// Callers count oscillators from 1. The cast fits the single index byte that SetParameter writes
// into the program.
uint8_t Index(std::size_t oscillator, GroupField field) { return static_cast<uint8_t>(GroupParameterIndex(oscillator, field)); }

// The host's default kick: oscillator 1 alone.
OpWriter& DefaultKick(OpWriter& w, uint8_t slot) {
  // Starts at 1 because parameter 0 holds the trigger; the defaults alone must not start a note.
  for (std::size_t i = 1; i < tobrin::kParameterCount; ++i)
    w.SetParameter(slot, static_cast<uint8_t>(i), static_cast<uint16_t>(tobrin::kParameters[i].defaultValue));
  return w;
}

// Overwrites every parameter, the trigger included, with its "no value" mark. It only edits the
// block; nothing reaches the instance until the next ApplyParameters.
OpWriter& ClearBlock(OpWriter& w, uint8_t slot) {
  for (std::size_t i = 0; i < tobrin::kParameterCount; ++i)
    w.SetParameter(slot, static_cast<uint8_t>(i), static_cast<uint16_t>(tobrin::kParameters[i].noValue));
  return w;
}

// All three oscillators loud and short, with the given sources and mode.
OpWriter& FullNote(OpWriter& w, uint8_t slot, uint16_t osc1Wave, uint16_t osc2Table, uint16_t osc3Mode) {
  // The defaults go first, since the writes below replace some of them. Callers may override
  // further values until Trigger applies the block.
  DefaultKick(w, slot);
  for (std::size_t osc = 1; osc <= 3; ++osc) {
    // Gives 300, 600 and 900 for oscillators 1, 2 and 3.
    w.SetParameter(slot, Index(osc, GroupField::StartFrequency), static_cast<uint16_t>(300 * osc));
    w.SetParameter(slot, Index(osc, GroupField::Amplitude), 254);
    w.SetParameter(slot, Index(osc, GroupField::FadeLength), 6);
  }
  w.SetParameter(slot, static_cast<uint8_t>(tobrin::kF1WaveIndex), osc1Wave);
  w.SetParameter(slot, static_cast<uint8_t>(tobrin::kF2WaveIndex), osc2Table);
  w.SetParameter(slot, static_cast<uint8_t>(tobrin::kF3ModeIndex), osc3Mode);
  return w;
}

// Applies whatever the block holds together with the volume, then clears the block. A second
// Trigger with no writes between therefore sends the volume alone, and a later ApplyParameters
// does not repeat the note.
OpWriter& Trigger(OpWriter& w, uint8_t slot, uint16_t volume) {
  w.SetParameter(slot, 0, volume).ApplyParameters(slot);
  return ClearBlock(w, slot);
}

// Keep size at or below 8192: the reader takes it modulo 8193, so 8193 would render 0 samples.
OpWriter& Play(OpWriter& w, uint8_t slot, int blocks, uint16_t size) {
  for (int b = 0; b < blocks; ++b) w.Render(slot, size);
  return w;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_module_corpus DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::vector<std::pair<std::string, OpWriter>> seeds;
  // The reference points into the vector, and the next add may reallocate it. Each seed must be
  // finished before another is added, hence the separate scopes.
  auto add = [&](const std::string& name) -> OpWriter& { return seeds.emplace_back(name, OpWriter{}).second; };

  {
    OpWriter& w = add("default_kick_to_end");
    DefaultKick(w, 0);
    Trigger(w, 0, 128);
    Play(w, 0, 12, 4096);
  }
  for (uint16_t wave = 0; wave <= 5; ++wave) {
    OpWriter& w = add("osc1_wave_" + std::to_string(wave));
    FullNote(w, 0, wave, 0, 0);
    Trigger(w, 0, 200);
    Play(w, 0, 8, 1000);
  }
  // Makes 4 x 5 = 20 seeds. The fuzzer expects texts only for tables 0 to 2, so 3 is the first
  // value past those.
  for (uint16_t table = 0; table <= 3; ++table)
    for (uint16_t mode = 0; mode <= 4; ++mode) {
      OpWriter& w = add("osc2_table_" + std::to_string(table) + "_mode_" + std::to_string(mode));
      FullNote(w, 0, 0, table, mode);
      Trigger(w, 0, 255);
      Play(w, 0, 6, 2048);
    }
  {
    OpWriter& w = add("mode2_osc2_silent");
    FullNote(w, 0, 0, 0, 2);
    // Must come after FullNote, which sets this amplitude to 254, and before Trigger, which
    // applies the block.
    w.SetParameter(0, Index(2, GroupField::Amplitude), 0);
    Trigger(w, 0, 128);
    Play(w, 0, 4, 8192);
  }
  {
    OpWriter& w = add("retrigger_mid_note");
    FullNote(w, 0, 0, 1, 0);
    Trigger(w, 0, 255);
    w.Render(0, 300);
    Trigger(w, 0, 1);
    w.Render(0, 300);
    Trigger(w, 0, 255);
    Play(w, 0, 6, 2048);
  }
  {
    OpWriter& w = add("trigger_left_in_block");
    DefaultKick(w, 0);
    w.SetParameter(0, 0, 128);
    // Trigger is avoided here because it would clear the block. The volume stays in place, so each
    // of the five ApplyParameters calls carries it again, 777 samples apart.
    for (int i = 0; i < 5; ++i) w.ApplyParameters(0).Render(0, 777);
  }
  {
    OpWriter& w = add("halt_and_setup_mid_note");
    FullNote(w, 0, 2, 2, 3);
    Trigger(w, 0, 128);
    // The render after the first Halt must return false, and the second Halt meets an instance
    // that is already halted.
    w.Render(0, 100).Halt(0).Render(0, 100).Halt(0);
    Trigger(w, 0, 128);
    w.Render(0, 100).Setup(0).Render(0, 100);
    Trigger(w, 0, 128);
    Play(w, 0, 4, 4096);
  }
  {
    OpWriter& w = add("block_sizes");
    DefaultKick(w, 0);
    Trigger(w, 0, 128);
    // Steps one below, at and one above 64 and 256, then up to the 8192 limit, with empty renders
    // before and after.
    for (int size : {0, 1, 2, 63, 64, 65, 255, 256, 257, 8191, 8192, 0})
      w.Render(0, static_cast<uint16_t>(size));
  }
  {
    OpWriter& w = add("all_ones_bytes");
    w.WriteBlock(0, 0, std::vector<uint8_t>(34, 0x01)).ApplyParameters(0);
    Play(w, 0, 4, 8192);
  }
  {
    OpWriter& w = add("all_fe_bytes");
    w.WriteBlock(0, 0, std::vector<uint8_t>(34, 0xFE)).ApplyParameters(0);
    // Replaces byte 0 only; the rest of the block still holds 0xFE when it is applied again.
    w.WriteBlock(0, 0, {0xFF}).ApplyParameters(0);
    Play(w, 0, 4, 8192);
  }
  {
    OpWriter& w = add("out_of_range_values");
    FullNote(w, 0, 254, 200, 250);
    for (std::size_t osc = 1; osc <= 3; ++osc) {
      w.SetParameter(0, Index(osc, GroupField::StartFrequency), 65535);
      w.SetParameter(0, Index(osc, GroupField::SweepSteepness), 1);
      w.SetParameter(0, Index(osc, GroupField::SweepMultiplier), 65535);
      w.SetParameter(0, Index(osc, GroupField::FadeStart), 254);
      // Puts the fade's end (0) before its start (254), with a fade length of 0 as well.
      w.SetParameter(0, Index(osc, GroupField::FadeEnd), 0);
      w.SetParameter(0, Index(osc, GroupField::FadeLength), 0);
    }
    Trigger(w, 0, 255);
    Play(w, 0, 8, 8192);
  }
  {
    OpWriter& w = add("trigger_before_any_fade_length");
    // The fuzzer clears the block of a new instance, so this apply carries the volume and nothing
    // else.
    w.SetParameter(0, 0, 128).ApplyParameters(0);
    Play(w, 0, 3, 512);
  }
  {
    OpWriter& w = add("fade_points_change_mid_note");
    FullNote(w, 0, 0, 0, 0);
    Trigger(w, 0, 128);
    w.Render(0, 500);
    for (std::size_t osc = 1; osc <= 3; ++osc) {
      w.SetParameter(0, Index(osc, GroupField::FadeStart), 250);
      w.SetParameter(0, Index(osc, GroupField::FadeEnd), 3);
    }
    // Applies without Trigger so that the note goes on: the block was cleared, and holds just the
    // new fade points, again with start after end.
    w.ApplyParameters(0);
    Play(w, 0, 6, 2048);
  }
  {
    OpWriter& w = add("value_texts");
    // The lowest value is written as a subtraction because 2147483648 does not fit an int, and the
    // list needs one element type. Gives 18 x 14 = 252 calls, well inside the fuzzer's limit of
    // 4096 operations.
    for (int32_t index : {-2147483647 - 1, -1, 0, 3, 4, 5, 7, 8, 12, 15, 16, 20, 22, 23, 24, 25, 127, 2147483647})
      for (int32_t value : {-2147483647 - 1, -1000000000, -1, 0, 1, 2, 3, 4, 5, 127, 254, 255, 999999999, 2147483647})
        w.ValueText(static_cast<uint8_t>(value & 1), index, value);
  }
  {
    OpWriter& w = add("destroy_and_recreate");
    DefaultKick(w, 0);
    Trigger(w, 0, 128);
    // Bit 0 of the flags decides who frees the memory: with 0 and 2 the fuzzer does it after
    // Destroy, with 1 and 0xFFFFFFFF it does not. The render after the first Recreate must be
    // silent.
    w.Render(0, 256).Recreate(0, 0).Render(0, 256).Recreate(0, 1).Recreate(0, 2).Recreate(0, 0xFFFFFFFFu);
    DefaultKick(w, 0);
    Trigger(w, 0, 128);
    Play(w, 0, 3, 4096);
  }
  {
    OpWriter& w = add("two_instances_interleaved");
    FullNote(w, 0, 1, 1, 1);
    FullNote(w, 1, 0, 2, 2);
    Trigger(w, 0, 128);
    Trigger(w, 1, 64);
    // b & 1 alternates the slots, so each gets four renders while the other's note is under way.
    for (int b = 0; b < 8; ++b) w.Render(static_cast<uint8_t>(b & 1), 1500).ValueText(static_cast<uint8_t>(b & 1), 24, b);
    // Slot 0 must play on unchanged after its neighbour is destroyed; the fuzzer's replay of each
    // slot alone would show a difference.
    w.Recreate(1, 1).Render(1, 100).Render(0, 8192);
  }

  {
    OpWriter& w = add("sweep_below_zero_hold");
    FullNote(w, 0, 0, 0, 0);
    for (std::size_t osc = 1; osc <= 3; ++osc) {
      w.SetParameter(0, Index(osc, GroupField::StartFrequency), static_cast<uint16_t>(40 * osc));
      w.SetParameter(0, Index(osc, GroupField::SweepSteepness), 65535);
      w.SetParameter(0, Index(osc, GroupField::SweepMultiplier), 1);
      w.SetParameter(0, Index(osc, GroupField::FadeLength), 120);
    }
    Trigger(w, 0, 255);
    Play(w, 0, 12, 2048);
  }
  {
    // A retrigger with level 0 leaves a sounding oscillator active but
    // silent until its first held sample.
    OpWriter& w = add("silent_retrigger_then_hold");
    DefaultKick(w, 0);
    w.SetParameter(0, Index(1, GroupField::SweepSteepness), 65535);
    w.SetParameter(0, Index(1, GroupField::FadeLength), 120);
    Trigger(w, 0, 128);
    w.Render(0, 100);
    // The first Trigger cleared the block, so the second sends only this zero amplitude and the
    // volume.
    w.SetParameter(0, Index(1, GroupField::Amplitude), 0);
    Trigger(w, 0, 128);
    Play(w, 0, 8, 4096);
  }
  {
    OpWriter& w = add("default_slots_mid_note");
    FullNote(w, 0, 1, 2, 3);
    Trigger(w, 0, 128);
    // Covers all 13 default slots, each after a short render. HostSlot counts its four arguments
    // up from the one given: slot 0 gets -1, 0, 1, 2.
    for (uint8_t which = 0; which < 13; ++which) w.Render(0, 97).HostSlot(0, which, -1 + which);
    Play(w, 0, 4, 4096);
  }

  int written = 0;
  for (const auto& [name, writer] : seeds) {
    // The seed's name becomes the file name, and an existing file is replaced. DIR must already
    // exist, as opening a stream creates no directories. Binary mode keeps bytes equal to a
    // newline from being translated.
    std::ofstream file(dir + "/" + name, std::ios::binary);
    const auto& bytes = writer.Bytes();
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file) {
      std::fprintf(stderr, "make_module_corpus: cannot write %s/%s\n", dir.c_str(), name.c_str());
      return 1;
    }
    ++written;
  }
  std::printf("make_module_corpus: %d seeds in %s\n", written, dir.c_str());
  return 0;
}
