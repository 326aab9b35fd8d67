// What `tobrin devices` prints: the outputs that `tobrin play --device` takes.
#include <cstdio>

#include "cli/printable_text.h"
#include "cli/sound_devices.h"

namespace tobrin::cli {

int PrintOutputDevices() {
  const SoundSystem system;
  const std::vector<SoundDevice> devices = OutputDevices();
  if (devices.empty()) {
    std::printf("no sound output devices\n");
    return 0;
  }
  std::printf("index  default  channels  rate    host API / name\n");
  for (const SoundDevice& d : devices)
    std::printf("%5d  %-7s  %8d  %6.0f  %s / %s\n", d.index, d.isDefault ? "yes" : "", d.outputChannels, d.defaultRate,
                d.hostApi.c_str(), Printable(d.name).c_str());
  return 0;
}

}  // namespace tobrin::cli
