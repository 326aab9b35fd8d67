// The kit the kit window shows, as the kit instrument's notify output
// reports it: its name and path, its pads, the last load failure, and the
// pads struck; and the messages the window sends back (an audition note, an
// edited kit's text).
#pragma once

#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tobrin::ui {

struct KitPadInfo {
  std::string name;
  int note = 0;        // MIDI note 0..127
  float levelDb = 0;   // the kit's level for the pad
  float pan = 0;       // -1 (left) .. 1 (right)
  std::string choke;   // the choke group's name; empty: none
};

class KitModel {
 public:
  enum class Change { Kit, Failure, Activity };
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

  // A MIDI note on (or off) for the pad at `pad`, as an atom to write to the
  // control input with atom:eventTransfer; empty when there is no such pad.
  std::vector<uint8_t> AuditionMessage(std::size_t pad, bool on, uint8_t velocity) const;
  // A patch:Set of the kit's text to `text`, as an atom for the control input.
  std::vector<uint8_t> KitTextMessage(const std::string& text) const;

 private:
  void Tell(Change change);

  LV2_URID_Map map_;
  LV2_URID object_, string_, pathType_, int_, float_, tuple_, midiEvent_, patchSet_, patchProperty_, patchValue_;
  LV2_URID kit_, pad_, loadError_, activity_, nameKey_, pathKey_, padsKey_, noteKey_, levelKey_, panKey_, chokeKey_,
      messageKey_, kitSource_;
  std::string name_, path_, failure_;
  std::vector<KitPadInfo> pads_;
  uint32_t struck_ = 0;
  std::vector<Listener> listeners_;
};

}  // namespace tobrin::ui
