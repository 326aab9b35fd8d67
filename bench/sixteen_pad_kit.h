// The kit the kit benchmarks play: 16 pads of long sines, FM and noise,
// none fading out within a retrigger period, panned left and right in turn.
#pragma once

#include <string>

namespace tobrin::bench {

inline std::string SixteenPadKit() {
  std::string text = "tobrin-kit 1\n";
  for (int p = 0; p < 16; ++p) {
    text += "pad p" + std::to_string(p) + " " + std::to_string(36 + p) + " F1=" + std::to_string(100 + 40 * p) +
            " AmpLen1:1=60 Amp1:2=100 AmpLen1:2=60 F3mode=" + std::to_string(p % 4) + " Amp1:3=60 AmpLen1:3=60" +
            (p % 3 == 0 ? " F1wave=1" : "") + " pan " + (p % 2 == 0 ? "-0.5" : "0.5") + "\n";
  }
  return text;
}

// The same kit with the default kick (the single-sound instrument's default
// sound) on its first pad, note 36.
inline std::string KickFirstSixteenPadKit() {
  std::string text = SixteenPadKit();
  const std::size_t first = text.find("pad p0 ");
  const std::size_t end = text.find('\n', first);
  return text.replace(first, end - first, "pad kick 36");
}

}  // namespace tobrin::bench
