/*
 * Lists PortAudio's output devices, picks one from the user's text and ties the library's start
 * and shutdown to the life of a SoundSystem. OutputDevices queries PortAudio directly, so it and
 * ChooseDevice need a SoundSystem alive. StderrSilencer mutes standard error for the length of a
 * scope.
 */
#include "cli/sound_devices.h"

#include <fcntl.h>
#include <portaudio.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "cli/printable_text.h"
#include "cli/tool_error.h"

namespace tobrin::cli {
namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string DeviceList(const std::vector<SoundDevice>& devices) {
  std::string list;
  for (const SoundDevice& d : devices)
    list += (list.empty() ? " " : ", ") + std::to_string(d.index) + " '" + d.name + "' (" + d.hostApi + ")";
  return list.empty() ? " none" : list;
}

}  // namespace

// Works on the file descriptor, so it also mutes libraries that write without stdio, and it does
// so for every thread of the process. The flush first lets text already buffered reach the real
// standard error.
StderrSilencer::StderrSilencer() {
  std::fflush(stderr);
  saved_ = ::dup(STDERR_FILENO);
  const int null = ::open("/dev/null", O_WRONLY);
  if (null >= 0) {
    ::dup2(null, STDERR_FILENO);
    ::close(null);
  }
}

StderrSilencer::~StderrSilencer() {
  // Text buffered during the silence must be flushed before the descriptor is restored, or it
  // would appear afterwards.
  std::fflush(stderr);
  if (saved_ >= 0) {
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
}

SoundSystem::SoundSystem() {
  ::setenv("JACK_NO_START_SERVER", "1", 0);  // use a running JACK server, never start one
  const PaError error = Quietly([] { return Pa_Initialize(); });
  // A throw here means the destructor does not run, so Pa_Terminate is called only after a
  // successful Pa_Initialize.
  if (error != paNoError) throw ToolError(std::string("cannot start the sound system: ") + Pa_GetErrorText(error), kExitFailure);
}

SoundSystem::~SoundSystem() {
  Quietly([] { return Pa_Terminate(); });
}

std::vector<SoundDevice> OutputDevices() {
  std::vector<SoundDevice> devices;
  const PaDeviceIndex count = Pa_GetDeviceCount();
  const PaDeviceIndex defaultOutput = Pa_GetDefaultOutputDevice();
  for (PaDeviceIndex i = 0; i < count; ++i) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    if (info == nullptr || info->maxOutputChannels <= 0) continue;
    SoundDevice d;
    // This is PortAudio's own index, not the place in the vector: the two differ once a device
    // without outputs has been skipped.
    d.index = i;
    d.name = info->name != nullptr ? info->name : "";
    const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
    d.hostApi = api != nullptr && api->name != nullptr ? api->name : "";
    d.outputChannels = info->maxOutputChannels;
    d.defaultRate = info->defaultSampleRate;
    d.isDefault = i == defaultOutput;
    devices.push_back(d);
  }
  return devices;
}

// An empty choice takes the default device, or the first one listed if none is marked as default.
SoundDevice ChooseDevice(const std::string& choice) {
  const std::vector<SoundDevice> devices = OutputDevices();
  if (devices.empty()) throw ToolError("no sound output device found (is a sound card or a sound server there?)", kExitFailure);
  if (choice.empty()) {
    for (const SoundDevice& d : devices)
      if (d.isDefault) return d;
    return devices.front();
  }
  const bool isIndex = std::all_of(choice.begin(), choice.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
  std::vector<SoundDevice> matches;
  for (const SoundDevice& d : devices) {
    // An exact name wins at once, even after partial matches. With devices 'USB Audio' and 'USB',
    // the choice 'USB' picks the second, while 'usb' matches both and is refused as ambiguous.
    if (isIndex ? std::to_string(d.index) == choice : d.name == choice) return d;
    if (!isIndex && Lower(d.name).find(Lower(choice)) != std::string::npos) matches.push_back(d);
  }
  if (matches.size() == 1) return matches.front();
  if (matches.empty())
    throw ToolError("--device '" + Printable(choice) + "': no such output device; there are:" + DeviceList(devices),
                    kExitFailure);
  throw ToolError("--device '" + Printable(choice) + "' names several devices; choose one by index:" + DeviceList(matches),
                  kExitFailure);
}

}  // namespace tobrin::cli
