/*
 * Turns a render description into a reproducible outcome, and converts it to and from its
 * golden-file line. Play makes a player and hands it to PlayNote or PlaySession, which drive it
 * through a Recorder that feeds the Render calls into one running hash. A session takes its
 * choices from a single seeded generator, so adding, dropping or reordering one draw shifts those
 * after it and breaks the match with recorded hashes. Describe writes the fields that ParseLine
 * reads, so the two must change together.
 */
#include "tests/golden/golden_renders.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace tobrin::golden {
namespace {

// Samples after each call's count that must keep their sentinel value.
constexpr int32_t kGuardSamples = 4;

// FNV-1a over bytes, 64 bits.
class Hash {
 public:
  void Byte(uint8_t b) {
    value_ ^= b;
    value_ *= 0x100000001B3ull;
  }
  void Word(uint32_t w) {
    // Low byte first whatever the processor's byte order: 0x01020304 enters the hash as 04, 03,
    // 02, 01.
    for (int i = 0; i < 4; ++i) Byte(static_cast<uint8_t>(w >> (8 * i)));
  }
  uint64_t Value() const { return value_; }

 private:
  uint64_t value_ = 0xCBF29CE484222325ull;
};

// SplitMix64: the same numbers from the same seed on every platform.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A number in low..high, both included.
  uint32_t Uniform(uint32_t low, uint32_t high) {
    // The span is computed in 64 bits, so 0..0xFFFFFFFF gives a modulus of 2^32 instead of
    // wrapping to zero. Needs low <= high: Uniform(20, 2000) adds Next() % 1981 to 20.
    return low + static_cast<uint32_t>(Next() % (static_cast<uint64_t>(high) - low + 1));
  }
  // Uniform gives 0..99, so 0 percent never succeeds and 100 always does; one number is drawn
  // either way.
  bool Chance(uint32_t percent) { return Uniform(0, 99) < percent; }

 private:
  uint64_t state_;
};

// Calls Render on a buffer of count + kGuardSamples sentinels and hashes
// the count, the result and the whole buffer.
class Recorder {
 public:
  bool Render(Player& player, int32_t count, float sentinel) {
    // Refilled for each call, so samples the player leaves alone hash as the sentinel and a write
    // into the guard changes the hash. Even a count of 0 leaves four samples to check.
    buffer_.assign(static_cast<std::size_t>(count + kGuardSamples), sentinel);
    const bool wrote = player.Render(buffer_.data(), count);
    hash_.Word(static_cast<uint32_t>(count));
    hash_.Byte(wrote ? 1 : 0);
    for (float s : buffer_) {
      uint32_t bits;  // std::bit_cast is missing from the WebAssembly toolchain's library
      // Hashing the bits tells -0.0 from 0.0, which compare equal as floats.
      std::memcpy(&bits, &s, sizeof bits);
      hash_.Word(bits);
    }
    // A false call adds no samples, though its count and buffer are already in the hash.
    if (wrote) samples_ += count;
    return wrote;
  }
  Outcome Result() const { return {hash_.Value(), samples_}; }

 private:
  std::vector<float> buffer_;
  Hash hash_;
  int64_t samples_ = 0;
};

Outcome PlayNote(const NoteRender& note, Player& player) {
  Recorder recorder;
  player.Setup();
  ParameterBlock block = note.block;
  WriteParameter(block, kTriggerIndex, note.volume);
  player.Apply(block);
  // Counts samples asked for, so the last call may pass the limit: at 256 frames a note that never
  // ends takes 1723 calls, 441088 samples. The false call that ends a note is hashed too. A frame
  // count below 1 would keep the loop from advancing, which is why ParseLine refuses it.
  for (int64_t asked = 0; asked < kNoteSampleLimit; asked += note.frames)
    if (!recorder.Render(player, note.frames, -1.0f)) break;
  return recorder.Result();
}

// A random raw value for parameter `index`: mostly within its range and
// biased towards short, audible notes, sometimes anything the field holds.
uint32_t RandomValue(Random& random, std::size_t index) {
  const ParameterInfo& p = kParameters[index];
  const bool word = p.kind == ParameterKind::Word;
  // Returns before the group lookup below, which counts group parameters from index 1.
  if (index == kTriggerIndex) return random.Uniform(1, 255);
  if (random.Chance(10)) return random.Uniform(word ? 1 : 0, word ? 65535 : 254);
  // Index 1 and index 1 + kParametersPerGroup both map to field 0, so the groups share these
  // ranges.
  switch (static_cast<GroupField>((index - 1) % kParametersPerGroup)) {
    case GroupField::StartFrequency: return random.Chance(70) ? random.Uniform(20, 2000) : random.Uniform(1, 16000);
    case GroupField::SweepSteepness: return random.Chance(50) ? random.Uniform(1, 2000) : random.Uniform(1, 65535);
    case GroupField::SweepMultiplier: return random.Uniform(1, 65535);
    case GroupField::Amplitude: return random.Chance(15) ? 0 : random.Uniform(0, 254);
    case GroupField::FadeStart:
    case GroupField::FadeEnd: return random.Chance(15) ? random.Uniform(125, 130) : random.Uniform(0, 254);
    case GroupField::FadeLength: return random.Chance(80) ? random.Uniform(0, 30) : random.Uniform(0, 254);
    case GroupField::Selector: {
      // Of 100 values reaching this case, about 30 are 0 outright, 63 come from 0..maximum and 7
      // from above it. The maximum must stay below 254, or the last range would be empty and its
      // modulus zero.
      const auto maximum = static_cast<uint32_t>(p.maximum);
      if (random.Chance(30)) return 0;
      return random.Chance(90) ? random.Uniform(0, maximum) : random.Uniform(maximum + 1, 254);
    }
  }
  return 0;
}

Outcome PlaySession(const SessionRender& session, Player& player) {
  Random random(session.seed);
  Recorder recorder;
  // Lives across operations, so that keepOld can leave values from an earlier block in place.
  ParameterBlock block{};
  ClearParameterBlock(block);
  player.Setup();
  for (int op = 0; op < session.operations; ++op) {
    // Out of 100 values, 35 apply a block, 61 render, 3 halt and 1 sets the same player up again.
    const uint32_t choice = random.Uniform(0, 99);
    if (choice < 35) {
      // Mostly marks what did not change; sometimes leaves earlier values,
      // a trigger among them, standing in the block.
      const bool keepOld = random.Chance(15);
      const uint32_t density = random.Uniform(0, 50);
      for (std::size_t i = 0; i < kParameterCount; ++i) {
        // With keepOld and a density of 20, a field other than the trigger stays as it was 80
        // times in 100, gets a new value 4 times and the no-value mark 16 times. Without keepOld
        // the short circuit draws no number here.
        if (keepOld && !random.Chance(density)) continue;
        const bool present = random.Chance(i == kTriggerIndex ? 50 : density);
        WriteParameter(block, i, present ? RandomValue(random, i) : static_cast<uint32_t>(kParameters[i].noValue));
      }
      player.Apply(block);
    } else if (choice < 96) {
      const uint32_t kind = random.Uniform(0, 99);
      uint32_t count = 0;
      if (kind < 8)
        count = 0;
      else if (kind < 30)
        count = random.Uniform(1, 9);
      else if (kind < 93)
        count = random.Uniform(10, 700);
      else
        count = random.Uniform(701, 5000);
      // The sentinel runs from -500.5 to 499.5 in steps of 1 and is never zero, so written silence
      // differs from an untouched sample. The count is drawn beforehand: a second draw in this
      // argument list would leave their order to the compiler.
      recorder.Render(player, static_cast<int32_t>(count), static_cast<float>(random.Uniform(0, 1000)) - 500.5f);
    } else if (choice < 99) {
      player.Halt();
    } else {
      player.Setup();
    }
  }
  return recorder.Result();
}

std::string Hex(const uint8_t* bytes, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

// The views point into `text` and are valid only as long as it is. '\r' counts as a blank, so
// lines ending in CRLF parse alike.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r')) ++i;
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r') ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

// The whole word must be a number that T can hold: an empty word, "12x" and an overflowing value
// all throw.
template <typename T>
T Number(std::string_view text, int base, const char* what) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc() || end != text.data() + text.size())
    throw std::runtime_error(std::string("bad ") + what + " '" + std::string(text) + "'");
  return value;
}

// The value of word `key=value`; throws when the word is another key.
std::string_view Field(std::string_view word, std::string_view key) {
  // The size test comes first so that word[key.size()] exists. "seed=12" gives "12"; "seed=" gives
  // an empty value, which Number then refuses.
  if (word.size() <= key.size() || word.substr(0, key.size()) != key || word[key.size()] != '=')
    throw std::runtime_error("expected " + std::string(key) + "=..., found '" + std::string(word) + "'");
  return word.substr(key.size() + 1);
}

}  // namespace

Outcome Play(const Render& render, PlayerMaker& maker) {
  std::unique_ptr<Player> player = maker.Make();
  if (const auto* note = std::get_if<NoteRender>(&render)) return PlayNote(*note, *player);
  return PlaySession(std::get<SessionRender>(render), *player);
}

// Serves both the mismatch message and the golden line. ParseLine splits the text at blanks, so a
// note name must hold none: it would add an eighth word and the line would be refused.
std::string Describe(const Render& render) {
  if (const auto* note = std::get_if<NoteRender>(&render))
    return "note " + note->name + " volume=" + std::to_string(note->volume) + " frames=" + std::to_string(note->frames) +
           " block=" + Hex(note->block.bytes, sizeof note->block.bytes);
  const auto& session = std::get<SessionRender>(render);
  return "session seed=" + std::to_string(session.seed) + " operations=" + std::to_string(session.operations);
}

std::string FormatLine(const GoldenLine& line) {
  // Sixteen digits and the terminator; the zero padding matters because ParseLine refuses a
  // shorter hash.
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(line.expected.hash));
  return std::string(hash) + " " + std::to_string(line.expected.samples) + " " + Describe(line.render);
}

std::optional<GoldenLine> ParseLine(std::string_view text) {
  const std::vector<std::string_view> words = Words(text);
  // Words yields no empty words, so words[0][0] exists.
  if (words.empty() || words[0][0] == '#') return std::nullopt;
  if (words.size() < 3) throw std::runtime_error("expected a hash, a sample count and a render");
  GoldenLine line;
  if (words[0].size() != 16) throw std::runtime_error("the hash '" + std::string(words[0]) + "' is not 16 hex digits");
  line.expected.hash = Number<uint64_t>(words[0], 16, "hash");
  line.expected.samples = Number<int64_t>(words[1], 10, "sample count");
  if (words[2] == "note" && words.size() == 7) {
    NoteRender note;
    note.name = std::string(words[3]);
    note.volume = Number<uint32_t>(Field(words[4], "volume"), 10, "volume");
    note.frames = Number<int32_t>(Field(words[5], "frames"), 10, "frames");
    const std::string_view block = Field(words[6], "block");
    if (note.volume < 1 || note.volume > 255) throw std::runtime_error("volume " + std::to_string(note.volume) + " is not 1..255");
    if (note.frames < 1) throw std::runtime_error("frames must be at least 1");
    if (block.size() != 2 * sizeof note.block.bytes)
      throw std::runtime_error("the block has " + std::to_string(block.size()) + " hex digits, not " +
                               std::to_string(2 * sizeof note.block.bytes));
    // The length check above guarantees two digits per byte: byte 3 is read from characters 6 and
    // 7.
    for (std::size_t i = 0; i < sizeof note.block.bytes; ++i)
      note.block.bytes[i] = Number<uint8_t>(block.substr(2 * i, 2), 16, "block byte");
    line.render = note;
  } else if (words[2] == "session" && words.size() == 5) {
    SessionRender session;
    session.seed = Number<uint64_t>(Field(words[3], "seed"), 10, "seed");
    session.operations = Number<int>(Field(words[4], "operations"), 10, "operation count");
    line.render = session;
  } else {
    throw std::runtime_error("expected 'note NAME volume= frames= block=' or 'session seed= operations='");
  }
  return line;
}

}  // namespace tobrin::golden
