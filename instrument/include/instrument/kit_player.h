// The kit instrument's sound: one machine per pad, notes by MIDI note,
// choke groups with the pattern sequencer's fade, and the per-pad level and
// pan mixed into a stereo pair. Everything here but Create is real-time safe.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "instrument/kit_data.h"
#include "module/percussion_machine.h"

namespace tobrin::instrument {

// Where a run's audio goes; any pointer may be null (not connected).
struct KitOutputs {
  float* left = nullptr;
  float* right = nullptr;
  std::array<float*, kKitPads> pads{};
};

// A pad's level and pan as the mix applies them.
struct PadMix {
  double gain = 1.0;  // the level as a factor
  double left = 1.0;  // pan law: centre is 1 on both sides, a side falls linearly to 0 at the far end
  double right = 1.0;
};

// The mix for `levelDb` and `pan` (-1..1).
PadMix MixFor(float levelDb, float pan);

class KitPlayer {
 public:
  // Samples rendered per machine call.
  static constexpr uint32_t kChunk = 256;

  // Creates the player with all its machines, or null when memory is exhausted.
  static std::unique_ptr<KitPlayer> Create();

  // Setup on every machine, the current kit's values applied again, nothing sounding.
  void Activate();

  // Plays `kit` from now on. Pads that sound fade out as a choke does; each
  // pad takes the new values once it is silent (at once when it is).
  void Install(const KitData& kit);
  const KitData& Kit() const { return kit_; }

  // A note-on: the pad mapped to `note` starts a note at Trigger = 2 ×
  // velocity, and the other pads of its choke group fade out (unless they
  // started a note at the same frame). Notes without a pad do nothing.
  void NoteOn(uint8_t note, uint8_t velocity);
  // Whether pad `pad` still fades out a note of the previous kit, whose mix
  // it keeps until it is silent.
  bool MixHeld(std::size_t pad) const;
  // Halts every machine at once (All Sound Off, All Notes Off).
  void SilenceAll();

  // Whether no pad sounds: Render then writes zeros only, until a note.
  bool Silent() const;
  // Whether pad `pad` sounds; while it does not, Render writes zeros on
  // its output, until a note.
  bool Sounding(std::size_t pad) const { return pads_[pad].sounding; }
  // Moves time on by `count` samples while Silent(), as rendering them would.
  void Skip(uint32_t count) { frame_ += count; }

  // Renders frames [offset, offset + count) of the run into `outputs`: each
  // pad's samples × 2^-15 × its gain on its own output, and summed in pad
  // order with the pan law's factors into left and right.
  void Render(const KitOutputs& outputs, uint32_t offset, uint32_t count, const std::array<PadMix, kKitPads>& mix);

 private:
  // Releases a machine through its own slot 0.
  struct MachineRelease {
    void operator()(PercussionMachine* machine) const { machine->Destroy(1); }
  };
  struct Pad {
    std::unique_ptr<PercussionMachine, MachineRelease> machine;
    bool sounding = false;
    bool fading = false;
    bool valuesPending = false;  // the kit's values wait until the pad is silent
    int32_t fadeDone = 0;
    int64_t struckAt = -1;       // frame of the last note
  };

  KitPlayer() = default;
  void StartFade(Pad& pad);
  void ApplyValues(std::size_t pad);
  void Trigger(std::size_t pad, uint32_t trigger);

  KitData kit_{};
  std::array<int8_t, 128> padOfNote_{};
  std::array<Pad, kKitPads> pads_{};
  std::array<std::array<float, kChunk>, kKitPads> scratch_{};
  int64_t frame_ = 0;  // frames rendered since Activate
};

}  // namespace tobrin::instrument
