// The small kit the pack tests render, and what each of its pads is: the
// parameter changes that make its note (for the host library), and what its
// SFZ regions must carry. No pad peaks above full scale, so no sample is
// halved.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tobrin_test {

// Short pads that stay below full scale at every layer (Trigger up to 254).
inline constexpr char kPackTestKit[] =
    "tobrin-kit 1\n"
    "pad hat   Gb1  F1wave=1 Amp1:1=100 AmpWSt1:1=0 AmpWEnd1:1=80 AmpLen1:1=18\n"
    "pad click C1   F1=1200 F1Sweep=1 F1SweepMul=1 Amp1:1=120 AmpWSt1:1=0 AmpWEnd1:1=60 AmpLen1:1=20\n"
    "pad snare D1   F1wave=1 Amp1:1=60 AmpLen1:1=22 level -6 choke skins\n"
    "pad tom   F1   F1=150 F1Sweep=1000 F1SweepMul=5000 Amp1:1=80 AmpLen1:1=28 pan 0.5 choke skins\n";

struct PackTestPad {
  std::string name;
  int note;
  std::map<int, int64_t> changes;  // parameter index -> value
  std::string sfzPan, sfzGroup;
  double gain;  // the level as a factor
  double pan;   // -1..1
};

inline const std::vector<PackTestPad>& PackTestPads() {
  static const std::vector<PackTestPad> pads{
      {"hat", 42, {{8, 1}, {4, 100}, {5, 0}, {6, 80}, {7, 18}}, "0", "", 1.0, 0.0},
      {"click", 36, {{1, 1200}, {2, 1}, {3, 1}, {4, 120}, {5, 0}, {6, 60}, {7, 20}}, "0", "", 1.0, 0.0},
      {"snare", 38, {{8, 1}, {4, 60}, {7, 22}}, "0", "1", 0.5011872336272722, 0.0},
      {"tom", 41, {{1, 150}, {2, 1000}, {3, 5000}, {4, 80}, {7, 28}}, "50", "1", 1.0, 0.5},
  };
  return pads;
}

}  // namespace tobrin_test
