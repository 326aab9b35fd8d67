// The literal model of one instance. Every formula is written out as the
// voice engine defines it: double arithmetic, rounded to float exactly where
// a field or an output sample is stored. Nothing is cached or specialised.
#include "test_support/reference_machine.h"

#include <cmath>
#include <cstring>

#include "engine/arcsine.h"
#include "params/parameter_table.h"

namespace tobrin::reference {
namespace {

// Constants given as single-precision values, widened to double where used.
const double kSweepCurveStep = static_cast<float>(-0.01 * std::ldexp(1.0, -18));
const double kLevelStep = static_cast<float>(1.0 / 254.0);
const double kFadeLengthStep = static_cast<float>(1.0 / 129.0);
// About 2 pi / 44100: at 441 Hz the phase moves about 0.0628 radians per sample, which makes 100
// samples a turn.
const double kPhasePerHertz = static_cast<double>(0.00014247587f);
// An oscillator 3 sample of 32767 shifts the phase by about 6.283, one full turn.
const double kModulationDepth = static_cast<double>(0.0001917476f);
// Double-precision constants.
const double kEntriesPerRadian = 325.9493234096415;

double ToDouble(float x) { return static_cast<double>(x); }

// The raw value of parameter `index` in `block`, little-endian for words.
uint32_t ReadRaw(const uint8_t* block, std::size_t index) {
  const std::size_t offset = kParameterOffsets[index];
  if (kParameters[index].kind == ParameterKind::Byte) return block[offset];
  // The bytes 0xBC, 0x02 give 188 + 256 * 2 = 700.
  return static_cast<uint32_t>(block[offset]) + 256u * static_cast<uint32_t>(block[offset + 1]);
}

bool Present(const uint8_t* block, std::size_t index) {
  return ReadRaw(block, index) != static_cast<uint32_t>(kParameters[index].noValue);
}

// asin(x) in double precision: the double nearest to the exact arcsine.
// The library's asin is not that everywhere (glibc's misses it for about
// one argument in 600), and MPFR is not at hand on every platform the
// model runs on, so the model takes the engine's own, which the platform
// maths tests check against MPFR, over every argument the differential
// tests produce too.
double NearestDoubleArcsine(double x) {
  double radians;
  Arcsine(x, radians);
  return radians;
}

std::size_t Field(int k, GroupField field) { return GroupParameterIndex(static_cast<std::size_t>(k) + 1, field); }

}  // namespace

double ReferenceFadeShape(double x) { return 1.0 / (x - 1.0) + 1.0 / (x + 1.0); }

float ReferenceFadePoint(uint32_t v) {
  if (v >= 129 && v <= 254) return static_cast<float>(std::pow(0.95, static_cast<int>(255 - v)));
  if (v == 127 || v == 128) return 0.0f;
  return static_cast<float>(-std::pow(0.95, static_cast<int>(v + 1)));
}

ReferenceMachine::ReferenceMachine() {
  std::memset(&voice_, 0, sizeof voice_);
  voice_.playing = false;
  voice_.osc2Table = -1;
  voice_.sineTable = -1;
  // Setup leaves this field alone, so it has to be set here. A held value falls to 1/e of itself
  // in 882 samples, 20 ms at 44100 Hz.
  voice_.holdDecay = static_cast<float>(std::exp(-1.0 / 882.0));
}

void ReferenceMachine::Setup() {
  ReferenceBank();
  voice_.osc2Table = 0;
  voice_.sineTable = 0;
  voice_.playing = false;
  for (int k = 0; k < 3; ++k) {
    voice_.phase[k] = 0.0f;
    voice_.startFrequency[k] = 700.0f;
    voice_.sweepStart[k] = -0.25f;
    voice_.sweepCurve[k] = static_cast<float>(1.0 / 5120.0);
    voice_.level[k] = 0.0f;
  }
  for (int k = 0; k < 3; ++k) voice_.active[k] = 0;
  voice_.osc1Wave = 0;
  voice_.osc3Mode = 0;
  voice_.noiseState = 0;
  voice_.noiseHold = 0;
  voice_.level[0] = 1.0f;
}

void ReferenceMachine::Halt() { voice_.playing = false; }

void ReferenceMachine::ApplyParameters(const uint8_t block[34]) {
  ReferenceVoice& s = voice_;

  // Selectors.
  if (Present(block, kF1WaveIndex)) s.osc1Wave = static_cast<int32_t>(ReadRaw(block, kF1WaveIndex));
  if (Present(block, kF2WaveIndex)) {
    const uint32_t v = ReadRaw(block, kF2WaveIndex);
    if (v <= 2) s.osc2Table = static_cast<int>(v);  // larger values name no table and are ignored
  }
  if (Present(block, kF3ModeIndex)) s.osc3Mode = static_cast<int32_t>(ReadRaw(block, kF3ModeIndex));

  // The three oscillator groups.
  for (int k = 0; k < 3; ++k) {
    if (Present(block, Field(k, GroupField::StartFrequency)))
      s.startFrequency[k] = static_cast<float>(static_cast<double>(ReadRaw(block, Field(k, GroupField::StartFrequency))));
    if (Present(block, Field(k, GroupField::SweepSteepness)))
      s.sweepStart[k] =
          static_cast<float>(static_cast<double>(ReadRaw(block, Field(k, GroupField::SweepSteepness))) * -std::ldexp(1.0, -17));
    if (Present(block, Field(k, GroupField::SweepMultiplier)))
      s.sweepCurve[k] =
          static_cast<float>(static_cast<double>(ReadRaw(block, Field(k, GroupField::SweepMultiplier))) * kSweepCurveStep);
    if (Present(block, Field(k, GroupField::Amplitude)))
      s.level[k] = static_cast<float>(static_cast<double>(ReadRaw(block, Field(k, GroupField::Amplitude))) * kLevelStep);
    if (Present(block, Field(k, GroupField::FadeStart)))
      s.fadeStart[k] = ReferenceFadePoint(ReadRaw(block, Field(k, GroupField::FadeStart)));
    if (Present(block, Field(k, GroupField::FadeEnd)))
      s.fadeEnd[k] = ReferenceFadePoint(ReadRaw(block, Field(k, GroupField::FadeEnd)));
    if (Present(block, Field(k, GroupField::FadeLength))) {
      const double v = static_cast<double>(ReadRaw(block, Field(k, GroupField::FadeLength)));
      const double cube = std::pow((v + 2.0) * kFadeLengthStep, 3.0);
      // v = 127 gives a cube of about 1, so 441000 samples or 10 s at 44100 Hz; v = 0 gives about
      // 1.6 samples.
      s.fadeLength[k] = static_cast<float>(cube * 10.0 * 44100.0);
    }
  }

  // Fade fix-up.
  for (int k = 0; k < 3; ++k) {
    // Runs for every block, even one without fade fields. Forcing the end above the start keeps
    // the divisor of fadeNorm from being zero and makes the fade move forward.
    if (s.fadeEnd[k] <= s.fadeStart[k]) s.fadeEnd[k] = static_cast<float>(ToDouble(s.fadeStart[k]) + 0.001);
    const double endShape = ReferenceFadeShape(ToDouble(s.fadeEnd[k]));
    s.fadeEndTerm[k] = static_cast<float>(-endShape);
    // Scales the envelope to 1 at the fade's start and 0 at its end. From -0.5 to 0.5 the shapes
    // are 1.333 and -1.333, so at position 0 the envelope is 1.333 / 2.667 = 0.5.
    s.fadeNorm[k] = static_cast<float>(1.0 / (ReferenceFadeShape(ToDouble(s.fadeStart[k])) - endShape));
  }

  // Trigger.
  const uint32_t trigger = ReadRaw(block, kTriggerIndex);
  // The settings are kept without starting a note; a new level is heard only from the next
  // trigger, which computes the gain.
  if (trigger == 0) return;
  s.playing = true;
  for (int k = 0; k < 3; ++k) {
    // Reads the previous note's amplitude, so this must come before the new gain overwrites it.
    // With lastOutput 16384 and amplitude 1, x is 0.5 and the phase becomes pi/6.
    if (s.active[k] != 0 && ToDouble(s.amplitude[k]) >= 0.01) {
      double x = ToDouble(s.lastOutput[k]) * ToDouble(s.amplitude[k]) * std::ldexp(1.0, -15);
      // A loud note can ask for more than +-1; the phase is then +-pi/2.
      if (x > 1.0) x = 1.0;
      if (x < -1.0) x = -1.0;
      s.phase[k] = static_cast<float>(NearestDoubleArcsine(x));
    } else {
      s.phase[k] = 0.0f;
    }
    s.sweepRate[k] = s.sweepStart[k];
    s.fadePosition[k] = s.fadeStart[k];
    s.frequency[k] = s.startFrequency[k];
    const float gain = static_cast<float>(static_cast<double>(trigger) * ToDouble(s.level[k]) * (1.0 / 128.0));
    s.peakAmplitude[k] = gain;
    s.amplitude[k] = gain;
    s.fadeStep[k] = static_cast<float>((ToDouble(s.fadeEnd[k]) - ToDouble(s.fadeStart[k])) / ToDouble(s.fadeLength[k]));
    if (s.amplitude[k] != 0.0f) s.active[k] = 1;
  }
}

// Needs Setup first, since a table number of -1 names no table.
double ReferenceMachine::StepOscillator(int k) {
  ReferenceVoice& s = voice_;
  const int16_t* table = ReferenceBank() + kReferenceTableSize * static_cast<std::size_t>(k == 1 ? s.osc2Table : s.sineTable);

  // Lookup.
  const double p = ToDouble(s.phase[k]) * kEntriesPerRadian;
  // Floor and mask together handle negative phases: p = -3.26 floors to -4, which masks to entry
  // 2044, with a fraction of 0.74.
  const double floorP = std::floor(p);
  const int64_t i = static_cast<int64_t>(floorP) & 2047;
  // p is rounded to float here but not for the floor, so f can reach 1; the output bits depend on
  // this difference.
  const double f = ToDouble(static_cast<float>(p)) - floorP;
  const double a = table[i];
  const double b = table[(i + 1) % 2048];
  const double w = a + f * (b - a);
  const double y = w * ToDouble(s.amplitude[k]);

  // Advance.
  const float frequencyBefore = s.frequency[k];
  // The order matters: the phase takes the frequency from before this step, and the frequency
  // takes the old sweep rate. At 700 Hz with a rate of -0.25 the phase advances for 700 and the
  // next frequency is 699.75.
  s.phase[k] = static_cast<float>(ToDouble(s.frequency[k]) * kPhasePerHertz + ToDouble(s.phase[k]));
  s.frequency[k] = static_cast<float>(ToDouble(s.frequency[k]) + ToDouble(s.sweepRate[k]));
  s.sweepRate[k] = static_cast<float>((ToDouble(s.sweepCurve[k]) + 1.0) * ToDouble(s.sweepRate[k]));

  // Running.
  if (!(s.frequency[k] < 0.0f)) {
    s.lastOutput[k] = static_cast<float>(y);
    return y;
  }
  // Held.
  if (frequencyBefore != 0.0f) {
    // The first held sample stores lastOutput without its amplitude, so that the fade goes on
    // acting on it: y = 8000 at amplitude 0.5 stores 16000, and r below is 8000 again. Later held
    // samples find the frequency at 0 and skip this.
    if (s.amplitude[k] == 0.0f)
      s.lastOutput[k] = 0.0f;
    else
      s.lastOutput[k] = static_cast<float>(y / ToDouble(s.amplitude[k]));
  }
  const double r = ToDouble(s.amplitude[k]) * ToDouble(s.lastOutput[k]);
  s.frequency[k] = 0.0f;
  s.lastOutput[k] = static_cast<float>(ToDouble(s.holdDecay) * ToDouble(s.lastOutput[k]));
  if (std::fabs(r) < 0.1) s.active[k] = 0;
  return r;
}

bool ReferenceMachine::Render(float* buffer, int count) {
  ReferenceVoice& s = voice_;
  if (!s.playing) return false;

  for (int n = 0; n < count; ++n) {
    // Oscillator 1.
    float mix = 0.0f;
    if (s.active[0] != 0) {
      if (s.osc1Wave == 0) {
        mix = static_cast<float>(StepOscillator(0));
      } else {
        // One draw lasts for osc1Wave samples, across calls too. From state 0 the first draw is
        // 907633515, whose upper 16 bits give the noise value 13849.
        if (s.noiseHold == 0) {
          s.noiseHold = s.osc1Wave;
          s.noiseState = s.noiseState * 196314165u + 907633515u;
        }
        const int16_t noise = static_cast<int16_t>(static_cast<uint16_t>(s.noiseState >> 16));
        mix = static_cast<float>(static_cast<double>(noise) * ToDouble(s.amplitude[0]));
        s.noiseHold = s.noiseHold - 1;
      }
    }

    // Oscillator 3.
    float o3 = 0.0f;
    if (s.active[2] != 0) {
      o3 = static_cast<float>(StepOscillator(2));
      if (s.osc3Mode == 1) o3 = -o3;
      // Modes 2 and 3 feed o3 to oscillator 2 below instead of mixing it, so oscillator 3 has to
      // run first.
      if (s.osc3Mode == 0 || s.osc3Mode == 1) mix = static_cast<float>(ToDouble(o3) + ToDouble(mix));
    }

    // Oscillator 2.
    if (s.active[1] != 0) {
      // The shift is stored in the phase, so it adds up from sample to sample.
      if (s.osc3Mode == 2) s.phase[1] = static_cast<float>(ToDouble(o3) * kModulationDepth + ToDouble(s.phase[1]));
      double o2 = StepOscillator(1);
      // Two samples of 16384 multiply to 8192. With oscillator 3 inactive o3 is 0, which silences
      // oscillator 2 in this mode.
      if (s.osc3Mode == 3) o2 = o2 * ToDouble(o3) * std::ldexp(1.0, -15);
      mix = static_cast<float>(o2 + ToDouble(mix));
    }

    buffer[n] = mix;

    // Fade envelopes.
    for (int k = 0; k < 3; ++k) {
      // The envelope moves after the sample is written, so a note's first sample has its full
      // gain.
      if (s.active[k] == 0) continue;
      s.fadePosition[k] = static_cast<float>(ToDouble(s.fadeStep[k]) + ToDouble(s.fadePosition[k]));
      const double x = ToDouble(s.fadePosition[k]);
      if (x > ToDouble(s.fadeEnd[k])) s.active[k] = 0;
      // The fade shape has a pole at 1, so it is not evaluated from there on.
      if (x >= 1.0)
        s.amplitude[k] = 0.0f;
      else
        s.amplitude[k] =
            static_cast<float>((ReferenceFadeShape(x) + ToDouble(s.fadeEndTerm[k])) * ToDouble(s.peakAmplitude[k]) * ToDouble(s.fadeNorm[k]));
    }
  }

  // End of the call.
  if (s.osc3Mode == 2 && s.active[1] == 0) s.active[2] = 0;
  // Playing is cleared after the whole buffer is written: the call in which the last oscillator
  // stops still returns true, with zeros after that point, and the next call returns false.
  if (s.active[0] == 0 && s.active[1] == 0 && s.active[2] == 0) s.playing = false;
  return true;
}

}  // namespace tobrin::reference
