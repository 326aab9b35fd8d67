// The sound card outputs, through PortAudio (ALSA, PulseAudio through ALSA,
// JACK).
#pragma once

#include <string>
#include <vector>

namespace tobrin::cli {

// PortAudio, initialised for as long as the object lives. The libraries
// behind it talk on stderr while they probe; that talk is kept off the
// terminal. Throws ToolError (failure) when PortAudio cannot start.
class SoundSystem {
 public:
  SoundSystem();
  ~SoundSystem();
  SoundSystem(const SoundSystem&) = delete;
  SoundSystem& operator=(const SoundSystem&) = delete;
};

struct SoundDevice {
  int index = 0;  // PortAudio's device index
  std::string name;
  std::string hostApi;  // "ALSA", "JACK Audio Connection Kit", ...
  int outputChannels = 0;
  double defaultRate = 0;
  bool isDefault = false;
};

// The devices that have outputs.
std::vector<SoundDevice> OutputDevices();

// The device `choice` names: empty for the default output, an index, an
// exact name, or a part of one name (any case). Throws ToolError (failure)
// with the devices to choose from when none or several match.
SoundDevice ChooseDevice(const std::string& choice);

// Prints the devices with outputs, as `tobrin devices` does; returns the
// exit status.
int PrintOutputDevices();

// Runs `step` with stderr sent to /dev/null.
template <typename Step>
auto Quietly(Step&& step);

// Implementation detail of Quietly.
class StderrSilencer {
 public:
  StderrSilencer();
  ~StderrSilencer();
  StderrSilencer(const StderrSilencer&) = delete;
  StderrSilencer& operator=(const StderrSilencer&) = delete;

 private:
  int saved_ = -1;
};

template <typename Step>
auto Quietly(Step&& step) {
  const StderrSilencer silencer;
  return step();
}

}  // namespace tobrin::cli
