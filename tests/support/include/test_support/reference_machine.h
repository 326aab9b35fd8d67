// A literal model of one machine instance: every field and every step as the
// voice engine defines them, with no optimisation. Slow by design; it is the
// yardstick for the shipped engine's output, bit for bit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tobrin::reference {

inline constexpr std::size_t kReferenceTableSize = 2048;
inline constexpr std::size_t kReferenceBankSize = 3 * kReferenceTableSize;

// Fills `bank` with the three tables (sine, falling sawtooth, square), each
// harmonic term evaluated with std::sin/std::cos and truncated on its own,
// summed in 16-bit integers. About three million library calls.
void BuildReferenceBank(int16_t bank[kReferenceBankSize]);

// The model's own bank, built by BuildReferenceBank on first use.
const int16_t* ReferenceBank();

// fadeShape(x) = 1/(x - 1) + 1/(x + 1), the sum of the two quotients.
double ReferenceFadeShape(double x);
// The fade point of fade byte v (0..254), rounded to float.
float ReferenceFadePoint(uint32_t v);

// The voice state, field for field. osc2Table and sineTable are table
// numbers of the bank (0, 1, 2) instead of references.
struct ReferenceVoice {
  float phase[3];
  float startFrequency[3];
  float sweepStart[3];
  float frequency[3];
  float sweepRate[3];
  float sweepCurve[3];
  float amplitude[3];
  float peakAmplitude[3];
  float lastOutput[3];
  float level[3];
  float fadeStart[3];
  float fadeEnd[3];
  float fadeLength[3];
  float fadeStep[3];
  float fadePosition[3];
  float fadeEndTerm[3];
  float fadeNorm[3];
  int32_t osc1Wave;
  int32_t osc3Mode;
  int32_t active[3];
  uint32_t noiseState;
  int32_t noiseHold;
  bool playing;
  int osc2Table;  // -1 before Setup
  int sineTable;  // -1 before Setup
  float holdDecay;
};

class ReferenceMachine {
 public:
  // The state of a new instance: holdDecay set, everything else zero.
  ReferenceMachine();

  // Builds the model's bank on first use, then writes the voice defaults.
  void Setup();
  // Applies the raw 34-byte parameter block (fields at their table offsets,
  // words little-endian); a field holding its no-value mark is skipped.
  void ApplyParameters(const uint8_t block[34]);
  // While playing: writes count samples over buffer[0..count) and returns
  // true; otherwise returns false and writes nothing.
  bool Render(float* buffer, int count);
  // Clears playing, nothing else.
  void Halt();

  // One oscillator step of oscillator k (0..2), output unrounded.
  double StepOscillator(int k);

  // The state, for tests that set up or inspect single fields.
  const ReferenceVoice& Voice() const { return voice_; }
  ReferenceVoice& MutableVoice() { return voice_; }

 private:
  ReferenceVoice voice_;
};

}  // namespace tobrin::reference
