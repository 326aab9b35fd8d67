#include "engine/arcsine.h"
#include "engine/engine.h"
#include "engine/fade.h"
#include "engine/generated/parameter_curves.h"
#include "engine/wavetable_bank.h"

namespace tobrin {
namespace {

// Conversion constants. The single-precision ones are float values widened
// to double; the others are double.
constexpr double kSweepStartPerStep = -1.0 / 131072.0;                  // exact
constexpr double kSweepCurvePerStep = static_cast<double>(-3.8146972e-08f);  // -0.01 x 2^-18 in float
constexpr double kLevelPerStep = static_cast<double>(0.003937008f);     // 1/254 in float
constexpr double kTriggerScale = 1.0 / 128.0;
constexpr double kArcsineScale = 1.0 / 32768.0;
constexpr double kMinimumRestartGain = 0.01;
constexpr double kFadeSeparation = 0.001;

void ApplyGroup(VoiceState& voice, const ParameterBlock& block, int k) {
  const std::size_t osc = static_cast<std::size_t>(k) + 1;
  auto present = [&](GroupField f) { return HasValue(block, GroupParameterIndex(osc, f)); };
  auto value = [&](GroupField f) { return static_cast<double>(ReadParameter(block, GroupParameterIndex(osc, f))); };

  if (present(GroupField::StartFrequency)) voice.startFrequency[k] = static_cast<float>(value(GroupField::StartFrequency));
  if (present(GroupField::SweepSteepness))
    voice.sweepStart[k] = static_cast<float>(value(GroupField::SweepSteepness) * kSweepStartPerStep);
  if (present(GroupField::SweepMultiplier))
    voice.sweepCurve[k] = static_cast<float>(value(GroupField::SweepMultiplier) * kSweepCurvePerStep);
  if (present(GroupField::Amplitude)) voice.level[k] = static_cast<float>(value(GroupField::Amplitude) * kLevelPerStep);
  // The fade bytes index precomputed curves (tools/engine_tables): the fade
  // length is ((v + 2) x float(1/129))^3 x 10 x 44100 samples.
  auto byte = [&](GroupField f) { return static_cast<uint8_t>(ReadParameter(block, GroupParameterIndex(osc, f))); };
  if (present(GroupField::FadeStart)) voice.fadeStart[k] = fadePoint(byte(GroupField::FadeStart));
  if (present(GroupField::FadeEnd)) voice.fadeEnd[k] = fadePoint(byte(GroupField::FadeEnd));
  if (present(GroupField::FadeLength)) voice.fadeLength[k] = generated::kFadeLengths[byte(GroupField::FadeLength)];
}

// Keeps the end point above the start point and derives the curve constants.
void FixUpFade(VoiceState& voice, int k) {
  if (voice.fadeEnd[k] <= voice.fadeStart[k])
    voice.fadeEnd[k] = static_cast<float>(static_cast<double>(voice.fadeStart[k]) + kFadeSeparation);
  const double endShape = fadeShape(voice.fadeEnd[k]);
  voice.fadeEndTerm[k] = static_cast<float>(-endShape);
  voice.fadeNorm[k] = static_cast<float>(1.0 / (fadeShape(voice.fadeStart[k]) - endShape));
}

void StartNote(VoiceState& voice, uint32_t volume) {
  voice.playing = 1;
  for (int k = 0; k < 3; ++k) {
    // Continue from the sounding level so a retrigger does not click. The
    // argument can pass +-1 on a loud note; clamping keeps the phase finite.
    if (voice.active[k] != 0 && static_cast<double>(voice.amplitude[k]) >= kMinimumRestartGain) {
      double s = static_cast<double>(voice.lastOutput[k]) * static_cast<double>(voice.amplitude[k]) * kArcsineScale;
      s = s > 1.0 ? 1.0 : (s < -1.0 ? -1.0 : s);
      double radians;
      Arcsine(s, radians);
      voice.phase[k] = static_cast<float>(radians);
    } else {
      voice.phase[k] = 0.0f;
    }
    voice.sweepRate[k] = voice.sweepStart[k];
    voice.fadePosition[k] = voice.fadeStart[k];
    voice.frequency[k] = voice.startFrequency[k];
    const float gain = static_cast<float>(static_cast<double>(volume) * static_cast<double>(voice.level[k]) * kTriggerScale);
    voice.peakAmplitude[k] = gain;
    voice.amplitude[k] = gain;
    voice.fadeStep[k] = static_cast<float>(
        (static_cast<double>(voice.fadeEnd[k]) - static_cast<double>(voice.fadeStart[k])) / static_cast<double>(voice.fadeLength[k]));
    if (gain != 0.0f) voice.active[k] = 1;
  }
}

}  // namespace

void ApplyParameters(VoiceState& voice, const ParameterBlock& block) {
  if (HasValue(block, kF1WaveIndex)) voice.osc1Wave = static_cast<int32_t>(ReadParameter(block, kF1WaveIndex));
  if (HasValue(block, kF2WaveIndex)) {
    // Values beyond the bank's three tables are ignored.
    const uint32_t table = ReadParameter(block, kF2WaveIndex);
    if (table < kTableCount) voice.osc2Table = BankTable(table);
  }
  if (HasValue(block, kF3ModeIndex)) voice.osc3Mode = static_cast<int32_t>(ReadParameter(block, kF3ModeIndex));
  for (int k = 0; k < 3; ++k) ApplyGroup(voice, block, k);
  for (int k = 0; k < 3; ++k) FixUpFade(voice, k);
  if (HasValue(block, kTriggerIndex)) StartNote(voice, ReadParameter(block, kTriggerIndex));
}

}  // namespace tobrin
