/*
 * Runs one percussion machine per pad and mixes them in chunks. Activate gives every machine its
 * Setup, so it comes before the first note. Install, NoteOn and SilenceAll act at the current
 * frame by changing pad state and machine values, while Render carries out the fades and finds out
 * when a pad has ended. Values that Install leaves pending are applied once their pad falls silent
 * or is struck again.
 */
#include "instrument/kit_player.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "instrument/pad_voice.h"
#include "pad_mix.h"
#include "instrument/machine_driver.h"
#include "instrument/midi_message.h"

namespace tobrin::instrument {

// For example, -6 dB gives a gain of about 0.501, and a pan of 0.25 gives left 0.75 and right 1.
PadMix MixFor(float levelDb, float pan) {
  PadMix mix;
  mix.gain = levelDb == 0.0f ? 1.0 : std::pow(10.0, static_cast<double>(levelDb) / 20.0);
  const double p = std::clamp(static_cast<double>(pan), -1.0, 1.0);
  mix.left = p > 0 ? 1.0 - p : 1.0;
  mix.right = p < 0 ? 1.0 + p : 1.0;
  return mix;
}

std::unique_ptr<KitPlayer> KitPlayer::Create() {
  std::unique_ptr<KitPlayer> player(new (std::nothrow) KitPlayer());
  if (!player) return nullptr;
  for (Pad& pad : player->pads_) {
    pad.machine.reset(PercussionMachine::Create());
    // Returning here destroys the player, which releases the machines created so far.
    if (!pad.machine) return nullptr;
  }
  // -1 marks a note without a pad; the array's initial zeros would send every note to pad 0.
  player->padOfNote_.fill(-1);
  return player;
}

void KitPlayer::Activate() {
  for (std::size_t p = 0; p < kKitPads; ++p) {
    Pad& pad = pads_[p];
    pad.machine->Setup(nullptr);
    ClearParameterBlock(pad.machine->parameterBlock);
    pad.sounding = pad.fading = pad.valuesPending = false;
    // Frames count from 0 again, so an old strike frame could otherwise match a new one and spare
    // the pad from a choke.
    pad.struckAt = -1;
    if (p < kit_.padCount) ApplyValues(p);
  }
  frame_ = 0;
}

void KitPlayer::ApplyValues(std::size_t pad) {
  ScheduledChange change;
  change.block = kit_.pads[pad].values;
  ApplyChange(*pads_[pad].machine, change);
  pads_[pad].valuesPending = false;
}

void KitPlayer::StartFade(Pad& pad) {
  // A fade under way goes on: restarting it after 110 samples would make the gain jump from about
  // 0.5 back to nearly 1.
  if (!pad.sounding || pad.fading) return;
  pad.fading = true;
  pad.fadeDone = 0;
}

void KitPlayer::Install(const KitData& kit) {
  kit_ = kit;
  padOfNote_.fill(-1);
  for (std::size_t p = 0; p < kKitPads; ++p) {
    Pad& pad = pads_[p];
    if (pad.sounding) {
      StartFade(pad);
      // A pad the new kit lacks has no values to wait for; it only fades out.
      pad.valuesPending = p < kit_.padCount;
    } else if (p < kit_.padCount) {
      ApplyValues(p);
    }
    // When two pads share a note, the later one gets it.
    if (p < kit_.padCount) padOfNote_[kit_.pads[p].note] = static_cast<int8_t>(p);
  }
}

void KitPlayer::Trigger(std::size_t p, uint32_t trigger) {
  Pad& pad = pads_[p];
  // The new note must play with the new kit's values, so the old note is halted here instead of
  // finishing its fade.
  if (pad.valuesPending) {
    pad.machine->Halt();
    ApplyValues(p);
  }
  ScheduledChange change;
  ClearParameterBlock(change.block);
  WriteParameter(change.block, kTriggerIndex, trigger);
  ApplyChange(*pad.machine, change);
  pad.sounding = true;
  pad.fading = false;
  pad.struckAt = frame_;
}

void KitPlayer::NoteOn(uint8_t note, uint8_t velocity) {
  if (note > 127 || velocity == 0) return;
  const int8_t p = padOfNote_[note];
  if (p < 0) return;
  Trigger(static_cast<std::size_t>(p), TriggerForVelocity(velocity));
  const int8_t group = kit_.pads[static_cast<std::size_t>(p)].chokeGroup;
  if (group < 0) return;
  for (std::size_t other = 0; other < kit_.padCount; ++other) {
    if (other == static_cast<std::size_t>(p) || kit_.pads[other].chokeGroup != group) continue;
    // The frame counter stands still between renders, so notes applied without samples in between
    // share a frame and all keep sounding, whatever their order.
    if (pads_[other].struckAt == frame_) continue;  // struck together: no cut
    StartFade(pads_[other]);
  }
}

// The second case covers a pad beyond the new kit's count, which fades without pending values.
bool KitPlayer::MixHeld(std::size_t pad) const {
  return pads_[pad].valuesPending || (pad >= kit_.padCount && pads_[pad].sounding);
}

bool KitPlayer::Silent() const {
  return std::none_of(pads_.begin(), pads_.end(), [](const Pad& pad) { return pad.sounding; });
}

void KitPlayer::SilenceAll() {
  for (std::size_t p = 0; p < kKitPads; ++p) {
    Pad& pad = pads_[p];
    pad.machine->Halt();
    pad.sounding = pad.fading = false;
    if (pad.valuesPending) ApplyValues(p);
  }
}

void KitPlayer::Render(const KitOutputs& outputs, uint32_t offset, uint32_t count,
                       const std::array<PadMix, kKitPads>& mix) {
  for (uint32_t done = 0; done < count;) {
    // 600 samples, for example, render as 256, 256 and 88.
    const uint32_t n = std::min(kChunk, count - done);
    const uint32_t at = offset + done;
    if (outputs.left != nullptr) ZeroFloats(outputs.left + at, n);
    if (outputs.right != nullptr) ZeroFloats(outputs.right + at, n);
    // Every sounding pad's machine renders first, into the player's own
    // buffer (a host may hand several outputs one buffer); the pads that
    // render the whole run do so together, side by side where the engine
    // can.
    std::array<float*, kKitPads> padOuts;
    std::array<uint32_t, kKitPads> lives;
    std::array<bool, kKitPads> rendered{};
    std::array<PercussionMachine*, kKitPads> batch;
    std::array<float*, kKitPads> batchOuts;
    std::array<std::size_t, kKitPads> batchPads;
    std::array<bool, kKitPads> batchRendered;
    int32_t batched = 0;
    for (std::size_t p = 0; p < kKitPads; ++p) {
      Pad& pad = pads_[p];
      padOuts[p] = scratch_[p].data();
      // A fading machine renders up to the fade's end and halts there, so
      // that its next note does not depend on where the runs split.
      lives[p] = pad.fading ? std::min(n, static_cast<uint32_t>(kChokeFadeSamples - pad.fadeDone)) : n;
      if (!pad.sounding) continue;
      // The batch has one length for all its machines. With 200 fade samples done and n = 256,
      // only 21 remain, so that pad renders alone.
      if (lives[p] == n) {
        const auto b = static_cast<std::size_t>(batched++);
        batch[b] = pad.machine.get();
        batchOuts[b] = padOuts[p];
        batchPads[b] = p;
      } else {
        rendered[p] = pad.machine->Render(padOuts[p], static_cast<int32_t>(lives[p]), 0);
      }
    }
    PercussionMachine::RenderMachines(batch.data(), batchOuts.data(), batched, static_cast<int32_t>(n),
                                      batchRendered.data());
    // Batch entries are packed without gaps, so the results go back by pad number.
    for (std::size_t b = 0; b < static_cast<std::size_t>(batched); ++b) rendered[batchPads[b]] = batchRendered[b];

    for (std::size_t p = 0; p < kKitPads; ++p) {
      Pad& pad = pads_[p];
      float* padOut = padOuts[p];
      const uint32_t live = lives[p];
      float* connected = outputs.pads[p] != nullptr ? outputs.pads[p] + at : nullptr;
      // A machine that reports it was not playing has ended its note; this is how a pad falls
      // silent without a choke.
      if (!pad.sounding || !rendered[p]) {
        if (pad.valuesPending) ApplyValues(p);
        pad.sounding = pad.fading = false;
        if (connected != nullptr) ZeroFloats(connected, n);
        continue;
      }
      const PadMix& m = mix[p];
      if (pad.fading) {
        for (uint32_t i = 0; i < live; ++i) {
          // Counting up before the gain is taken makes the first factor 220/221 and the last
          // exactly 0.
          const double sample = static_cast<double>(padOut[i]) * ChokeFadeGain(++pad.fadeDone);
          padOut[i] = static_cast<float>(sample * kOutputScale * m.gain);
        }
        // The buffer still holds older samples past the fade's end.
        std::fill(padOut + live, padOut + n, 0.0f);
      } else {
        ScalePad(padOut, n, kOutputScale, m.gain);
      }
      // The fade's last samples are already in the pad's buffer, so they are still mixed below
      // after the halt.
      if (pad.fading && pad.fadeDone >= kChokeFadeSamples) {
        pad.machine->Halt();  // silent already, so the halt does not click
        pad.sounding = pad.fading = false;
        if (pad.valuesPending) ApplyValues(p);
      }
      MixPad(padOut, n, connected, outputs.left != nullptr ? outputs.left + at : nullptr,
             outputs.right != nullptr ? outputs.right + at : nullptr, m.left, m.right);
    }
    done += n;
    frame_ += n;
  }
}

}  // namespace tobrin::instrument
