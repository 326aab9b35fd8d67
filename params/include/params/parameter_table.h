// The 25 parameters in host order: the single source of truth for names,
// descriptions, ranges, no-value marks, kinds and block offsets. Everything
// else (the descriptor records, the block layout, the machine host, the
// command-line tool, the LV2 ports) is derived from this table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tobrin {

// The numbers are copied unchanged into the descriptor records, so the host sees them. They are
// not sizes: Byte is 2 yet takes one byte in the block.
enum class ParameterKind : int32_t { Byte = 2, Word = 3 };

struct ParameterInfo {
  ParameterKind kind;
  int32_t oscillator;  // 1..3, or 0 for Trigger
  const char* name;
  const char* description;
  int32_t minimum;
  int32_t maximum;
  // Stands for no new value in the block, so it must lie outside minimum to maximum. Byte fields
  // of a group stop at 254 and leave 255 free; word fields start at 1 and leave 0 free.
  int32_t noValue;
  // Passed on to the host as it stands; TableIsRegular holds it to 0 for Trigger and 2 for the
  // group parameters.
  int32_t flags;
  int32_t defaultValue;
};

// One Trigger and three groups of eight: 1 + 3 × 8 = 25. A change to one of these constants needs
// the others and the table to follow.
inline constexpr std::size_t kParameterCount = 25;
inline constexpr std::size_t kOscillatorCount = 3;
inline constexpr std::size_t kParametersPerGroup = 8;

// A row's position is its identity: indexes and block offsets both derive from it, so inserting or
// moving a row shifts those after it. Names do not identify a row, since "Amp1" and its neighbours
// recur in each group; use the index, or the oscillator with the field.
inline constexpr std::array<ParameterInfo, kParameterCount> kParameters{{
    {ParameterKind::Byte, 0, "Trigger", "Trigger with volume", 1, 255, 0, 0, 0},
    {ParameterKind::Word, 1, "F1", "Start frequency1", 1, 16000, 0, 2, 356},
    {ParameterKind::Word, 1, "F1Sweep", "Freq1sweep steepness", 1, 65535, 0, 2, 27306},
    {ParameterKind::Word, 1, "F1SweepMul", "Freq1sweep multiplier", 1, 65535, 0, 2, 17415},
    {ParameterKind::Byte, 1, "Amp1", "Amplitude 1", 0, 254, 255, 2, 254},
    {ParameterKind::Byte, 1, "AmpWSt1", "Amplitude wave start 1", 0, 254, 255, 2, 10},
    {ParameterKind::Byte, 1, "AmpWEnd1", "Amplitude wave end 1", 0, 254, 255, 2, 100},
    {ParameterKind::Byte, 1, "AmpLen1", "Fade Length 1", 2, 254, 255, 2, 57},
    {ParameterKind::Byte, 1, "F1wave", "Freq1 Waveform", 0, 5, 255, 2, 0},
    {ParameterKind::Word, 2, "F2", "Start frequency2", 1, 16000, 0, 2, 700},
    {ParameterKind::Word, 2, "F2Sweep", "Freq2sweep steepness", 1, 65535, 0, 2, 128},
    {ParameterKind::Word, 2, "F2SweepMul", "Freq2sweep multiplier", 1, 65535, 0, 2, 20},
    {ParameterKind::Byte, 2, "Amp1", "Amplitude 1", 0, 254, 255, 2, 0},
    {ParameterKind::Byte, 2, "AmpWSt1", "Amplitude wave start 1", 0, 254, 255, 2, 10},
    {ParameterKind::Byte, 2, "AmpWEnd1", "Amplitude wave end 1", 0, 254, 255, 2, 100},
    {ParameterKind::Byte, 2, "AmpLen1", "Fade Length 1", 2, 254, 255, 2, 40},
    {ParameterKind::Byte, 2, "F2wave", "Freq2 Waveform", 0, 2, 255, 2, 0},
    {ParameterKind::Word, 3, "F3", "Start frequency3", 1, 16000, 0, 2, 700},
    {ParameterKind::Word, 3, "F3Sweep", "Freq3sweep steepness", 1, 65535, 0, 2, 128},
    {ParameterKind::Word, 3, "F3SweepMul", "Freq3sweep multiplier", 1, 65535, 0, 2, 20},
    {ParameterKind::Byte, 3, "Amp1", "Amplitude 1", 0, 254, 255, 2, 0},
    {ParameterKind::Byte, 3, "AmpWSt1", "Amplitude wave start 1", 0, 254, 255, 2, 10},
    {ParameterKind::Byte, 3, "AmpWEnd1", "Amplitude wave end 1", 0, 254, 255, 2, 100},
    {ParameterKind::Byte, 3, "AmpLen1", "Fade Length 1", 2, 254, 255, 2, 40},
    {ParameterKind::Byte, 3, "F3mode", "Freq3 Mode", 0, 3, 255, 2, 0},
}};

// Bytes a parameter occupies in the block.
constexpr std::size_t ParameterSize(ParameterKind kind) { return kind == ParameterKind::Word ? 2 : 1; }

// Block offsets follow from the kinds: the fields lie in index order with no gaps.
inline constexpr std::array<std::size_t, kParameterCount> kParameterOffsets = [] {
  std::array<std::size_t, kParameterCount> offsets{};
  std::size_t next = 0;
  for (std::size_t i = 0; i < kParameterCount; ++i) {
    // Stored before the size is added, so each field starts where the last one ended: Trigger at
    // 0, F1 at 1, F1Sweep at 3, F1SweepMul at 5, Amp1 at 7.
    offsets[i] = next;
    next += ParameterSize(kParameters[i].kind);
  }
  return offsets;
}();

// The end of the last field: F3mode at 33 plus one byte gives 34.
inline constexpr std::size_t kParameterBlockSize =
    kParameterOffsets[kParameterCount - 1] + ParameterSize(kParameters[kParameterCount - 1].kind);

// The parameters' places within one oscillator group, in table order.
enum class GroupField : std::size_t {
  // The enumerators serve as row distances from the group's start, so their order must match the
  // table: three words, then five bytes, 11 bytes a group.
  StartFrequency = 0,
  SweepSteepness,
  SweepMultiplier,
  Amplitude,
  FadeStart,
  FadeEnd,
  FadeLength,
  Selector,  // F1wave, F2wave or F3mode
};

inline constexpr std::size_t kTriggerIndex = 0;

// Index of `field` in oscillator `oscillator`'s group (oscillator 1..3).
constexpr std::size_t GroupParameterIndex(std::size_t oscillator, GroupField field) {
  // The leading 1 steps over Trigger. Amplitude of oscillator 2 is 1 + 8 × 1 + 3 = 12. Nothing
  // checks the range, and oscillator 0 would wrap the unsigned subtraction.
  return 1 + kParametersPerGroup * (oscillator - 1) + static_cast<std::size_t>(field);
}

// The selectors close their groups, at indexes 8, 16 and 24.
inline constexpr std::size_t kF1WaveIndex = GroupParameterIndex(1, GroupField::Selector);
inline constexpr std::size_t kF2WaveIndex = GroupParameterIndex(2, GroupField::Selector);
inline constexpr std::size_t kF3ModeIndex = GroupParameterIndex(3, GroupField::Selector);

// The regularities that the engine and every host rely on.
consteval bool TableIsRegular() {
  if (kParameterBlockSize != 34) return false;
  // Trigger stands outside the groups and is the one byte field marked by 0, which its minimum of
  // 1 keeps free.
  if (kParameters[kTriggerIndex].kind != ParameterKind::Byte || kParameters[kTriggerIndex].noValue != 0 ||
      kParameters[kTriggerIndex].minimum != 1 || kParameters[kTriggerIndex].flags != 0)
    return false;
  for (std::size_t osc = 1; osc <= kOscillatorCount; ++osc) {
    // Groups must start 11 bytes apart, at offsets 1, 12 and 23, so one layout serves all three
    // oscillators.
    if (kParameterOffsets[GroupParameterIndex(osc, GroupField::StartFrequency)] != 1 + 11 * (osc - 1)) return false;
    for (std::size_t f = 0; f < kParametersPerGroup; ++f) {
      const ParameterInfo& p = kParameters[GroupParameterIndex(osc, static_cast<GroupField>(f))];
      const bool word = f < 3;
      // The oscillator column must agree with the one implied by the row's position.
      if (p.oscillator != static_cast<int32_t>(osc)) return false;
      if ((p.kind == ParameterKind::Word) != word) return false;
      if (p.noValue != (word ? 0 : 255)) return false;
      if (p.flags != 2) return false;
      if (p.minimum > p.maximum) return false;
      // A mark inside the range would make a real value read as no value.
      if (p.noValue >= p.minimum && p.noValue <= p.maximum) return false;
    }
  }
  return true;
}
// The check runs during compilation, so a table edit that breaks a rule stops the build.
static_assert(TableIsRegular(), "the parameter table lost its group layout");
// Spells out the offsets of F2, F3 and F3mode, the starts of the second and third groups and the
// block's last byte.
static_assert(kParameterOffsets[9] == 12 && kParameterOffsets[17] == 23 && kParameterOffsets[24] == 33);

}  // namespace tobrin
