// The kit the kit window shows, as the kit instrument's notify output
// reports it: its name and path, its pads with their sounds, the last load
// failure, and the pads struck; the edits a person makes to the pads; and
// the messages the window sends back (an audition note, an edited kit's
// text, a kit file to load).
#pragma once

#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "document/voice_values.h"

namespace tobrin::ui {

struct KitPadInfo {
  std::string name;
  int note = 0;        // MIDI note 0..127
  float levelDb = 0;   // the kit's level for the pad
  float pan = 0;       // -1 (left) .. 1 (right)
  std::string choke;   // the choke group's name; empty: none
  // The pad's sound: one start value per parameter (Trigger at its no-value
  // mark), as the plugin plays it; the table's defaults when not reported.
  tobrin::document::ParameterValues values;
  bool soundReported = false;
};

// The longest choke group name the window gives a pad: as long as the kit
// instrument reports one whole.
inline constexpr std::size_t kLongestChokeGroup = 32;

class KitModel {
 public:
  // Kit: a report replaced the pads; Edit: a person changed a pad.
  enum class Change { Kit, Failure, Activity, Edit };
  using Listener = std::function<void(Change change)>;

  explicit KitModel(const LV2_URID_Map& map);

  // Takes one event of the notify port (`size` bytes from `atom`, as
  // port_event gives them). Messages of another kind, or malformed ones
  // (parts that claim more than the message holds, wrong types), change
  // nothing; returns whether the model changed.
  bool Receive(const LV2_Atom* atom, uint32_t size);

  const std::string& Name() const { return name_; }
  const std::string& Path() const { return path_; }
  const std::vector<KitPadInfo>& Pads() const { return pads_; }
  // The last load failure's "file:line:column: reason"; cleared by a kit that loads.
  const std::string& Failure() const { return failure_; }
  // The pads struck in the last activity report (pad 0 in bit 0).
  uint32_t Struck() const { return struck_; }

  void Listen(Listener listener) { listeners_.push_back(std::move(listener)); }

  // A person's edits of pad `pad`: each tells Change::Edit when it changed
  // something. The setters that can refuse return the reason, and change
  // nothing then.
  void SetPadSound(std::size_t pad, const tobrin::document::ParameterValues& values);
  std::optional<std::string> SetPadNote(std::size_t pad, int note);           // 0..127, unique in the kit
  std::optional<std::string> SetPadLevel(std::size_t pad, int hundredths);    // dB x 100
  std::optional<std::string> SetPadPan(std::size_t pad, int hundredths);      // -100..100
  std::optional<std::string> SetPadChoke(std::size_t pad, const std::string& group);  // empty: none

  // The kit's text as the window holds it (the pads' sounds inline).
  std::string Text() const;
  // Called when the text went to the plugin: until its report comes back,
  // reports of the texts sent before it do not undo later edits.
  void TextSent() { ++awaitedReports_; }

  // A MIDI note on (or off) for the pad at `pad`, as an atom to write to the
  // control input with atom:eventTransfer; empty when there is no such pad.
  std::vector<uint8_t> AuditionMessage(std::size_t pad, bool on, uint8_t velocity) const;
  // A patch:Set of the kit's text to `text`, as an atom for the control input.
  std::vector<uint8_t> KitTextMessage(const std::string& text) const;
  // A patch:Set of the kit file to `path` (an atom:Path), for the control input.
  std::vector<uint8_t> KitFileMessage(const std::string& path) const;

 private:
  void Tell(Change change);
  std::vector<uint8_t> PatchSet(LV2_URID property, LV2_URID type, const std::string& text) const;

  LV2_URID_Map map_;
  LV2_URID object_, string_, pathType_, int_, float_, tuple_, midiEvent_, patchSet_, patchProperty_, patchValue_;
  LV2_URID kit_, pad_, loadError_, activity_, nameKey_, pathKey_, padsKey_, noteKey_, levelKey_, panKey_, chokeKey_,
      messageKey_, kitSource_, kitFile_, valuesKey_, vector_;
  std::string name_, path_, failure_;
  std::vector<KitPadInfo> pads_;
  uint32_t struck_ = 0;
  uint32_t awaitedReports_ = 0;  // texts sent whose reports have not come back
  std::vector<Listener> listeners_;
};

}  // namespace tobrin::ui
