/*
 * Renders one note on a fresh instance and streams it to a sink block by block, until the note
 * ends, the sink refuses or maxSamples is reached.
 */
#include "cli/note_render.h"

#include <algorithm>

#include "cli/module_voice.h"

namespace tobrin::cli {

StreamedSound StreamNote(tobrin::machine_host::Module& module, const ParameterValues& values, int volume, int64_t maxSamples,
                         SampleSink& sink, const SequencerProgress& progress) {
  auto instance = module.CreateInstance();
  instance->Setup();
  instance->ClearBlock();
  WriteValues(*instance, values);
  // Written after the values, so that `volume` replaces any Trigger among them.
  instance->SetParameter(module.FindParameter("Trigger"), volume);
  instance->ApplyParameters();
  instance->ClearBlock();

  StreamedSound sound;
  float block[kRenderBlock];
  for (;;) {
    const int64_t room = maxSamples - sound.samples;
    if (room <= 0) {
      sound.cut = true;
      break;
    }
    // The last block is shortened to the room left, so the total never passes maxSamples.
    const auto count = static_cast<int32_t>(std::min<int64_t>(kRenderBlock, room));
    if (!instance->Render(block, count)) break;
    if (!sink.Write(block, count)) {
      sound.stopped = true;
      break;
    }
    sound.samples += count;
    if (progress) progress(sound.samples);
  }
  return sound;
}

}  // namespace tobrin::cli
