// The golden set's renders: what each one plays, how it is written as one
// line of the golden file, and the hash of what a machine produces for it.
// The generator plays every render on the literal model and writes the
// file; the check program plays the same lines on a built module, on any
// platform, and compares. Everything here is exact on every platform: the
// sessions' random numbers come from our own generator, the hash from the
// samples' bit patterns in a fixed byte order.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "params/parameter_block.h"

namespace tobrin::golden {

// One machine instance as a render drives it. Implementations wrap the
// literal model, a loaded module, or the engine linked into a program.
class Player {
 public:
  virtual ~Player() = default;
  virtual void Setup() = 0;
  // Copies `block` into the instance's parameter block and applies it.
  virtual void Apply(const ParameterBlock& block) = 0;
  virtual bool Render(float* buffer, int32_t count) = 0;
  virtual void Halt() = 0;
};

// Makes a new, not yet set up instance for each render.
class PlayerMaker {
 public:
  virtual ~PlayerMaker() = default;
  virtual std::unique_ptr<Player> Make() = 0;
};

// One note: Setup, the parameter block (the trigger field left at its
// no-value mark) applied with Trigger = volume, then Render calls of
// `frames` samples until one returns false or kNoteSampleLimit samples have
// been asked for.
struct NoteRender {
  std::string name;  // "default-kick", "preset:<name>": a label, not read back
  uint32_t volume = 128;
  int32_t frames = 256;
  ParameterBlock block{};
};

// A random host session of `operations` calls from the seeded generator:
// parameter blocks in and out of range with retriggers, Render calls of odd
// sizes (zero included), Halt and Setup.
struct SessionRender {
  uint64_t seed = 0;
  int operations = 0;
};

using Render = std::variant<NoteRender, SessionRender>;

inline constexpr int64_t kNoteSampleLimit = 10 * 44100;

// What a render produced: the hash of every Render call (its count, its
// result and the whole buffer, guard samples after the count included) and
// the number of samples the true calls wrote.
struct Outcome {
  uint64_t hash = 0;
  int64_t samples = 0;
  bool operator==(const Outcome&) const = default;
};

// Plays `render` on a new instance from `maker`.
Outcome Play(const Render& render, PlayerMaker& maker);

// A golden-file line: the hash in 16 hex digits, the sample count, then the
// render's description. Lines starting with '#' and blank lines are comments.
struct GoldenLine {
  Outcome expected;
  Render render;
};

std::string Describe(const Render& render);
std::string FormatLine(const GoldenLine& line);
// Reads one line; nullopt for a comment. Throws std::runtime_error with the
// reason for a line that is neither.
std::optional<GoldenLine> ParseLine(std::string_view text);

}  // namespace tobrin::golden
