/*
 * Puts a voice into a defined state. ConstructVoice clears the whole struct and alone sets
 * holdDecay, so it must run before SetupVoice, which fills in tables and oscillator starting
 * values. HaltVoice clears just the playing flag.
 */
#include "engine/voice_state.h"

#include <cstring>

#include "engine/generated/parameter_curves.h"
#include "engine/wavetable_bank.h"

namespace tobrin {

void ConstructVoice(VoiceState& voice) {
  std::memset(&voice, 0, sizeof voice);
  voice.osc2Table = nullptr;
  voice.sineTable = nullptr;
  // A held level falls to 1/e in 882 samples (20 ms): e^(-1/882), precomputed.
  voice.holdDecay = generated::kHoldDecay;
}

void SetupVoice(VoiceState& voice) {
  // The table pointers below are valid only once the bank is built.
  EnsureBank();
  voice.osc2Table = BankTable(0);
  voice.sineTable = BankTable(0);
  voice.playing = 0;
  for (int k = 0; k < 3; ++k) {
    voice.phase[k] = 0.0f;
    voice.startFrequency[k] = 700.0f;
    voice.sweepStart[k] = -0.25f;
    voice.sweepCurve[k] = 1.0f / 5120.0f;
    voice.level[k] = 0.0f;
    voice.active[k] = 0;
  }
  voice.osc1Wave = 0;
  voice.osc3Mode = 0;
  voice.noiseState = 0;
  voice.noiseHold = 0;
  // Overrides the loop's zero for the first oscillator.
  voice.level[0] = 1.0f;
}

void HaltVoice(VoiceState& voice) { voice.playing = 0; }

}  // namespace tobrin
